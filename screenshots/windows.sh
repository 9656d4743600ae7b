#!/bin/bash
# A screenshot of zr58-config.exe under Wine with its native Windows style, on a virtual
# X server with Russian regional settings, having read zr58-sim through COM5: the main
# window's Russian texts must fit whole. The window runs through with-serial-bridge.exe
# (see tests/windows/exchange.sh).
#   screenshots/windows.sh [windows-build-dir [host-build-dir]]   (defaults:
#   build-windows/build and build; run scripts/windows.sh first). Needs ImageMagick's
#   import.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build-windows/build}"
host="${2:-$here/../build}"
program="$build/bin/zr58-config.exe"
[ -f "$program" ] || { echo "no $program - run scripts/windows.sh first" >&2; exit 1; }
[ -x "$host/bin/zr58-sim" ] || { echo "no $host/bin/zr58-sim" >&2; exit 1; }
if [ -z "${ZR58_IN_XVFB:-}" ]; then
    exec env ZR58_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$build" "$host"
fi
work=$(mktemp -d)
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
sim=""
trap 'wineserver -k 2>/dev/null || true; [ -z "$sim" ] || kill "$sim" 2>/dev/null; rm -rf "$work"' EXIT
export WINEPATH=$(winepath -w "$build/../qt6-mingw/bin")
LANG=ru_RU.UTF-8 wineboot -i >/dev/null 2>&1
# Russian regional settings for the Windows user, whether or not Linux has the locale.
wine reg add 'HKCU\Control Panel\International' /v LocaleName /d ru-RU /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\International' /v Locale /d 00000419 /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\International' /v sDecimal /d , /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$work/com5" /f >/dev/null 2>&1
wineserver -k || true
wineserver -w
"$host/bin/zr58-sim" --link "$work/com5" --serial 580123 --trace "$work/trace" >/dev/null 2>&1 &
sim=$!
LANG=ru_RU.UTF-8 wine "$build/serialbridge/with-serial-bridge.exe" "$(winepath -w "$program")" \
    --port COM5 >/dev/null 2>&1 &
id=""
for _ in $(seq 300); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"Настройка ZR-58Э/ {print $1}' | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
done
[ -n "$id" ] || { echo "no window" >&2; exit 1; }
# The window has read the taximeter once the identification (0xC1) was answered.
for _ in $(seq 600); do
    grep -A1 "PC->TX 0xC1" "$work/trace" 2>/dev/null | grep -q "TX->PC" && break
    sleep 0.1
done
grep -A1 "PC->TX 0xC1" "$work/trace" | grep -q "TX->PC" || { echo "nothing read" >&2; exit 1; }
sleep 5  # let the window paint
import -window "$id" "$here/windows-main.png"
echo "$here/windows-main.png"
