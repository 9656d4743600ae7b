#!/usr/bin/env bash
# zr58ctl.exe under Wine finding and opening COM ports that Wine maps to zr58-sim's
# pseudo-terminals: the cable through the D2XX library (the stand-in ftd2xx.dll lists
# one "ZR-58 Interface" on COM5; without it no port is opened), COM12 by its name and in
# the \\.\COM12 form, and Ctrl+C while waiting on an open port. These run the programs
# as they are, without with-serial-bridge.exe, so they stop at the port being opened; the
# exchanges of data are in tests/windows/exchange.sh.
#   tests/windows/ports.sh WINDOWS-BUILD ZR58-SIM      (scripts/windows.sh runs it)
# Needs WINEPREFIX set to a prefix this run may change (ports in its registry).
set -euo pipefail
win=$(cd "$1" && pwd)
sim=$2
: "${WINEPREFIX:?a throw-away Wine prefix}"
export WINEDEBUG=-all
qt=$(winepath -w "$(cd "$win/../qt6-mingw/bin" && pwd)") || { echo "ports.sh: no winepath" >&2; exit 1; }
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
    for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done
    echo "ports.sh: zr58-sim made no link $1" >&2
    return 1
}
# zr58ctl.exe info waits on the port it opened (the text it says then is awaited); Ctrl+C
# (Wine turns SIGINT into the console's Ctrl+C event) must end that wait as on Linux:
# "Прервано" and status 130, not a killed process.
opens_and_stops() {  # output-name port-name [arguments]
    local name=$1 port=$2
    shift 2
    wine "$win/bin/zr58ctl.exe" info --timeout 60 "$@" >/dev/null 2>"$work/$name.raw" &
    local ctl=$! status=0
    for _ in $(seq 600); do
        grep -qF "Порт $port открыт" "$work/$name.raw" && break
        sleep 0.1
    done
    kill -INT "$ctl" 2>/dev/null || true
    wait "$ctl" || status=$?
    tr -d '\r' <"$work/$name.raw" >"$work/out/$name"
    grep -qF "Порт $port открыт" "$work/out/$name" && [ "$status" -eq 130 ] &&
        grep -qF "Прервано" "$work/out/$name"
}

start_sim "$work/com5"
start_sim "$work/com12"
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$work/com5" /f >/dev/null
wine reg add 'HKLM\Software\Wine\Ports' /v COM12 /d "$work/com12" /f >/dev/null
wineserver -k || true
wineserver -w

WINEPATH="$qt;$d2xx" FAKE_FTDI_PORT=5 check \
    "no --port: the cable found through ftd2xx.dll on COM5 and opened; Ctrl+C ends the wait" \
    opens_and_stops d2xx COM5
export WINEPATH=$qt
check "--port COM12 opened; Ctrl+C ends the wait" opens_and_stops com12-short COM12 --port COM12
check "--port \\\\.\\COM12 opened; Ctrl+C ends the wait" \
    opens_and_stops com12-long '\\.\COM12' --port '\\.\COM12'
# Without the D2XX library nothing names the cable: no port is opened.
FAKE_FTDI_PORT=5 wine "$win/bin/zr58ctl.exe" info --timeout 5 >/dev/null 2>"$work/nod2xx.raw" ||
    true
tr -d '\r' <"$work/nod2xx.raw" >"$work/out/nod2xx"
check "no --port and no ftd2xx.dll: no port opened" test -z "$(grep -F "открыт" "$work/out/nod2xx")"
[ "$failures" -eq 0 ] || { cat "$work"/out/* >&2; echo "$failures port check(s) failed" >&2; exit 1; }
