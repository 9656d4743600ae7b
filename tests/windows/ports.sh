#!/usr/bin/env bash
# zr58ctl.exe under Wine finding and opening COM ports that Wine maps to zr58-sim's
# pseudo-terminals: the cable through the D2XX library (the stand-in ftd2xx.dll lists
# one "ZR-58 Interface" on COM5; without it no port is opened), and COM12 by its name and
# in the \\.\COM12 form. Wine's serial events (WaitCommEvent, which QSerialPort waits
# on) never report the bytes a pseudo-terminal receives, so these checks stop at the
# port being opened.
#   tests/windows/ports.sh WINDOWS-BUILD ZR58-SIM      (scripts/windows.sh runs it)
# Needs WINEPREFIX set to a prefix this run may change (ports in its registry).
set -euo pipefail
win=$(cd "$1" && pwd)
sim=$2
: "${WINEPREFIX:?a throw-away Wine prefix}"
export WINEDEBUG=-all
qt=$(winepath -w "$(cd "$win/../qt6-mingw/bin" && pwd)")
d2xx=$(winepath -w "$win/d2xx")
work=$(mktemp -d)
mkdir "$work/out"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # description command...
    local what=$1
    shift
    if "$@"; then echo "PASS: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}
start_sim() {  # link
    "$sim" --link "$1" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.1; done
    return 1
}
# zr58ctl.exe info with a short wait; its standard error (Windows line ends dropped).
info() {  # output-name [arguments]
    local name=$1
    shift
    wine "$win/bin/zr58ctl.exe" info --timeout 2 "$@" >/dev/null 2>"$work/$name.raw" || true
    tr -d '\r' <"$work/$name.raw" >"$work/out/$name"
}
opened() { grep -qF "Порт $1 открыт" "$work/out/$2"; }

start_sim "$work/com5"
start_sim "$work/com12"
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$work/com5" /f >/dev/null
wine reg add 'HKLM\Software\Wine\Ports' /v COM12 /d "$work/com12" /f >/dev/null
wineserver -k || true
wineserver -w

WINEPATH="$qt;$d2xx" FAKE_FTDI_PORT=5 info d2xx
check "no --port: the cable found through ftd2xx.dll on COM5 and opened" opened COM5 d2xx
WINEPATH="$qt" FAKE_FTDI_PORT=5 info nod2xx
check "no --port and no ftd2xx.dll: no port opened" test -z "$(grep -F "открыт" "$work/out/nod2xx")"
export WINEPATH=$qt
info com12-short --port COM12
check "--port COM12 opened" opened COM12 com12-short
info com12-long --port '\\.\COM12'
check "--port \\\\.\\COM12 opened" opened '\\.\COM12' com12-long

[ "$failures" -eq 0 ] || { cat "$work"/out/* >&2; echo "$failures port check(s) failed" >&2; exit 1; }
