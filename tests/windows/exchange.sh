#!/usr/bin/env bash
# zr58ctl.exe under Wine exchanging data with zr58-sim through COM5, mapped by Wine to the
# simulator's pseudo-terminal: info, read --json, set, write with verification, a
# password from ZR58_PASSWORD and the password command, and batch over two taximeters;
# and zr58-config.exe reading the taximeter (its -serial mode). Windows paths: the
# preferences land in the roaming application-data folder and the settings history in the
# local one; settings files and the batch report in folders with Cyrillic letters and
# spaces.
# Each result is checked in the simulator's memory file against the Linux zr58ctl doing
# the same on a simulator started alike (the Linux tests pin the Linux results down).
# Wine 8.0 never posts WaitCommEvent's completion to the I/O completion port QSerialPort
# waits on, so the programs run through with-serial-bridge.exe (tests/windows.cmake),
# which stands in for that one call as Windows behaves; reading and writing stay Wine's.
#   tests/windows/exchange.sh WINDOWS-BUILD HOST-BUILD      (scripts/windows.sh runs it)
# Needs WINEPREFIX set to a prefix this run may change (COM5 in its registry).
set -euo pipefail
# Wine hands file names and arguments over as UTF-8 only in a UTF-8 locale.
[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
win=$(cd "$1" && pwd)
host=$(cd "$2" && pwd)
: "${WINEPREFIX:?a throw-away Wine prefix}"
export WINEDEBUG=-all
WINEPATH=$(winepath -w "$(cd "$win/../qt6-mingw/bin" && pwd)")
export WINEPATH
bridge=$win/serialbridge/with-serial-bridge.exe
ctl_exe=$(winepath -w "$win/bin/zr58ctl.exe")
config_exe=$(winepath -w "$win/bin/zr58-config.exe")
work=$(mktemp -d)
declare -A sims=()
cleanup() {
    for p in "${sims[@]}"; do kill "$p" 2>/dev/null || true; done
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

# zr58-sim NAME on the link LINK with its memory in NAME.bin.
start_sim() {  # name link [zr58-sim options]
    local name=$1 link=$2
    shift 2
    "$host/bin/zr58-sim" --link "$work/$link" --memory "$work/$name.bin" "$@" \
        >/dev/null 2>"$work/$name.sim" &
    sims[$name]=$!
    for _ in $(seq 600); do [ -e "$work/$link" ] && return 0; sleep 0.1; done
    echo "exchange.sh: zr58-sim $name made no link $link" >&2
    return 1
}
stop_sim() {  # name
    kill -TERM "${sims[$1]}"
    wait "${sims[$1]}" || true
    unset "sims[$1]"
}

# zr58ctl.exe through COM5; NAME.out and NAME.err without carriage returns, NAME.status.
wctl() {  # name arguments...
    local name=$1 status=0
    shift
    wine "$bridge" "$ctl_exe" "$@" --port COM5 --timeout 60 >"$work/$name.raw" \
        2>"$work/$name.rawerr" <"${stdin:-/dev/null}" || status=$?
    tr -d '\r' <"$work/$name.raw" >"$work/$name.out"
    tr -d '\r' <"$work/$name.rawerr" >"$work/$name.err"
    echo "$status" >"$work/$name.status"
}
# The Linux zr58ctl on LINK, with a home of its own (its history stays in the scratch).
lctl() {  # link arguments...
    local link=$1
    shift
    HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config \
        "$host/bin/zr58ctl" "$@" --port "$work/$link" --timeout 60 2>/dev/null
}
status_is() { [ "$(cat "$work/$1.status")" = "$2" ]; }
has() { grep -qF -- "$2" "$work/$1.out" "$work/$1.err"; }
same_memory() { [ -f "$work/$1.bin" ] && cmp -s "$work/$1.bin" "$work/$2.bin"; }

mkdir -p "$work/home" "$work/Файлы настроек" "$work/Отчёты линии"
files="$work/Файлы настроек"
# The Windows user's application-data folders in the prefix.
profile=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public -print -quit)
roaming=$profile/AppData/Roaming
localdata=$profile/AppData/Local
wine reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$work/com5" /f >/dev/null
wineserver -k || true
wineserver -w

# info and read --json: what the Linux program reads from the same simulator.
start_sim a com5 --serial 580123
wctl info info
check "info: status 0, firmware and serial number" \
    eval 'status_is info 0 && has info "Прошивка: 4.1" && has info "Серийный номер: 580123"'
wctl read read --json
lctl com5 read --json | grep -v '"port"' >"$work/read-linux.json"
grep -v '"port"' "$work/read.out" >"$work/read-windows.json"
check "read --json: status 0, the settings the Linux program reads, port COM5" \
    eval 'status_is read 0 && grep -qF "\"port\": \"COM5\"" "$work/read.out" &&
          grep -qF "\"wait_price\"" "$work/read-windows.json" &&
          cmp -s "$work/read-windows.json" "$work/read-linux.json"'

# The window reads the taximeter too: in its production mode it prints the serial number
# it read and ends. Its preferences file is written at start when missing.
rm -f "$roaming/zr-58e_st.ini" "$localdata/zr-58e_st.ini"
WINEQT_QPA_PLATFORM=offscreen timeout 120 wine "$bridge" "$config_exe" -serial --port COM5 \
    >"$work/window.raw" 2>/dev/null </dev/null || true
check "zr58-config.exe -serial: the window reads the taximeter's serial number" \
    eval '[ "$(tr -d "\r" <"$work/window.raw")" = 580123 ]'
check "the window's preferences in the roaming application-data folder" \
    eval '[ -f "$roaming/zr-58e_st.ini" ] && [ ! -e "$localdata/zr-58e_st.ini" ]'
check "the settings history of 580123 in the local application-data folder" \
    eval 'ls "$localdata/zr58-config/history/580123/" | grep -q _read &&
          [ ! -e "$roaming/zr58-config" ]'

# set, then write with verification: memory as the Linux program leaves it.
wctl set set wait_price=4,5 night_start_hour=22
start_sim a-linux a-linux --serial 580123
lctl a-linux set wait_price=4,5 night_start_hour=22 >/dev/null
check "set: status 0, both fields changed, memory as from Linux" \
    eval 'status_is set 0 && has set "23 → 22" && same_memory a a-linux'
# A settings file saved by zr58ctl.exe in a folder with Cyrillic letters and spaces: the
# bytes the Linux program saves; the writes below load it from there.
line="$files/маршрут 7.zrs"
wctl save read -o "$(winepath -w "$line")"
lctl a-linux read -o "$work/line-linux.zrs" >/dev/null
check "read -o: a settings file saved under \"Файлы настроек\\маршрут 7.zrs\", as from Linux" \
    eval 'status_is save 0 && [ -f "$line" ] && cmp -s "$line" "$work/line-linux.zrs"'
stop_sim a
stop_sim a-linux
start_sim b com5 --serial 580124
start_sim b-linux b-linux --serial 580124
wctl write write "$(winepath -w "$line")"
lctl b-linux write "$work/line-linux.zrs" >/dev/null
check "write: status 0, verified by reading back, memory as from Linux" \
    eval 'status_is write 0 && has write "проверены" && same_memory b b-linux'
stop_sim b
stop_sim b-linux

# A password: from ZR58_PASSWORD, a wrong one refused (status 6); the password command
# with the old and the new password on standard input.
start_sim p com5 --password 4321
ZR58_PASSWORD=1111 wctl wrong info
ZR58_PASSWORD=4321 wctl right set night_start_hour=21
check "ZR58_PASSWORD: a wrong one refused with status 6, the right one logs in and writes" \
    eval 'status_is wrong 6 && status_is right 0 && has right "23 → 21" && [ -f "$work/p.bin" ]'
printf '4321\n2222\n' >"$work/passwords"
stdin=$work/passwords wctl change password
ZR58_PASSWORD=2222 wctl new info
ZR58_PASSWORD=4321 wctl old info
check "password: changed; the new one logs in, the old one is refused" \
    eval 'status_is change 0 && status_is new 0 && status_is old 6'
stop_sim p

# batch: two taximeters one after the other on COM5, each written and reported.
start_sim c1 com5 --serial 100001
report="$work/Отчёты линии/отчёт 1.csv"
wine "$bridge" "$ctl_exe" batch "$(winepath -w "$line")" \
    --report "$(winepath -w "$report")" --count 2 --port COM5 --timeout 120 \
    >"$work/batch.raw" 2>"$work/batch.rawerr" </dev/null &
batch=$!
next() {
    for _ in $(seq 1200); do
        grep -qF "Можно подключать следующий таксометр" "$work/batch.rawerr" 2>/dev/null && return 0
        kill -0 "$batch" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
if next; then
    stop_sim c1
    start_sim c2 com5 --serial 100002
fi
batch_status=0
wait "$batch" || batch_status=$?
[ -z "${sims[c2]:-}" ] || stop_sim c2
tr -d '\r' <"$report" >"$work/report" 2>/dev/null || true
for s in 1 2; do
    start_sim "c$s-linux" "c$s-linux" --serial "10000$s"
    lctl "c$s-linux" write "$work/line-linux.zrs" >/dev/null
    stop_sim "c$s-linux"
done
check "batch: two taximeters written, reported in \"Отчёты линии\\отчёт 1.csv\", memory as from Linux" \
    eval '[ "$batch_status" -eq 0 ] && [ "$(wc -l <"$work/report")" -eq 3 ] &&
          grep -q ",100001,4.1,written," "$work/report" &&
          grep -q ",100002,4.1,written," "$work/report" &&
          same_memory c1 c1-linux && same_memory c2 c2-linux'

if [ "$failures" -ne 0 ]; then
    for f in "$work"/*.out "$work"/*.err "$work"/*.sim "$work"/batch.rawerr; do
        [ -s "$f" ] && { echo "== $(basename "$f")"; cat "$f"; } >&2
    done
    echo "$failures exchange check(s) failed" >&2
    exit 1
fi
