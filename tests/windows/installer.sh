#!/usr/bin/env bash
# The Windows installer under Wine: installs silently (/S), the installed zr58ctl.exe
# answers --version from the install folder without any other DLL path, the Start-menu
# entry is there, .zrs files open in zr58-config.exe, and the uninstaller takes all of it
# away.
#   tests/windows/installer.sh INSTALLER VERSION      (scripts/windows.sh runs it)
# Needs WINEPREFIX set to a prefix this run may change.
set -euo pipefail
installer=$1
version=$2
: "${WINEPREFIX:?a throw-away Wine prefix}"
export WINEDEBUG=-all
unset WINEPATH
folder="$WINEPREFIX/drive_c/Program Files/zr58-config"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Настройка ZR-58Э"
failures=0
check() {  # description command...
    local what=$1
    shift
    if "$@"; then echo "PASS: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}

# The default value of a registry key, or nothing when the key is missing.
default_value() {  # key
    wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *([^)]*) *REG_SZ *//p'
}
zrs='HKLM\Software\Classes\.zrs'
zrs_type='HKLM\Software\Classes\zr58-config.zrs'

wine "$installer" /S
wineserver -w
check "installed: programs, Qt DLLs, platform plugin, Qt's Russian texts" \
    test -f "$folder/zr58-config.exe" -a -f "$folder/zr58ctl.exe" -a -f "$folder/Qt6Widgets.dll" \
    -a -f "$folder/plugins/platforms/qwindows.dll" -a -f "$folder/translations/qtbase_ru.qm"
answer=$(cd /tmp && wine "$folder/zr58ctl.exe" --version 2>&1 | tr -d '\r') || true
check "zr58ctl.exe --version from the install folder: '$answer'" test "$answer" = "zr58ctl $version"
check "Start-menu entry \"Настройка ZR-58Э\"" test -f "$menu/Настройка ZR-58Э.lnk"
extension=$(default_value "$zrs")
command=$(default_value "$zrs_type\\shell\\open\\command")
check ".zrs is a zr58-config.zrs file: '$extension'" test "$extension" = "zr58-config.zrs"
check ".zrs files open in the installed zr58-config.exe: '$command'" \
    test "$command" = '"C:\Program Files\zr58-config\zr58-config.exe" "%1"'
wine "$folder/Uninstall.exe" /S
wineserver -w
check "the uninstaller removed the programs and the menu entry" \
    test ! -e "$folder/zr58ctl.exe" -a ! -e "$folder/zr58-config.exe" -a ! -e "$menu/Настройка ZR-58Э.lnk"
check "the uninstaller removed the .zrs file type and extension" \
    eval '! wine reg query "$zrs_type" >/dev/null 2>&1 && ! wine reg query "$zrs" >/dev/null 2>&1'
[ "$failures" -eq 0 ] || { echo "$failures installer check(s) failed" >&2; exit 1; }
