#!/bin/bash
# Screenshots of the settings history and of the comparison with a file, firmware 4.1,
# against the simulated taximeter: a first run reads it (an entry), a second run loads a
# settings file with four changed fields and saves it (a written entry), then opens
# "История настроек..." on the older entry and "Сравнить с файлом..." with a copy of it.
# Needs xdotool to drive the menus.
#   screenshots/history.sh [build-dir]     (default: build next to this folder)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
program="$build/bin/zr58-config"
sim="$build/bin/zr58-sim"
for p in "$program" "$sim"; do
    [ -x "$p" ] || { echo "no $p - build zr58-config and zr58-sim first" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "xdotool is needed (apt-get install xdotool)" >&2; exit 1; }

if [ -z "${ZR58_IN_XVFB:-}" ]; then
    exec env ZR58_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$build"
fi

work="$(mktemp -d)"
export XDG_CONFIG_HOME="$work/config"  # a fresh preferences folder
export XDG_DATA_HOME="$work/data"      # and a fresh history
export XDG_RUNTIME_DIR="$work"
history="$XDG_DATA_HOME/zr58-config/history/001234"
link="$work/ttyUSB0"
simpid=""
pid=""
cleanup() {
    kill $pid $simpid 2>/dev/null || true
    wait $pid $simpid 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

window_id() {  # title part; waits for the window
    local id=""
    for _ in $(seq 100); do
        id=$(xwininfo -root -tree 2>/dev/null | grep -F "$1" | awk '{print $1}' | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no window \"$1\"" >&2
    return 1
}

start() {
    "$sim" --link "$link" >/dev/null 2>&1 &
    simpid=$!
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    env LANG=ru_RU.UTF-8 LC_ALL= LC_NUMERIC= "$program" --port "$link" &
    pid=$!
    main=$(window_id '("zr58-config" "zr58-config")')
    for _ in $(seq 100); do [ -n "$(ls "$history" 2>/dev/null)" ] && break; sleep 0.1; done
    sleep 1
}

stop() {
    kill "$pid" "$simpid" 2>/dev/null || true
    wait "$pid" "$simpid" 2>/dev/null || true
}

file_menu() {  # item number, counted from 1
    xdotool windowactivate --sync "$main" 2>/dev/null || xdotool windowfocus --sync "$main"
    xdotool mousemove --window "$main" 20 10 click 1
    sleep 0.5
    for _ in $(seq "$1"); do xdotool key Down; done
    xdotool key Return
    sleep 1
}

choose_file() {  # path, typed into the file dialog that is open
    xdotool type --delay 20 "$1"
    xdotool key Return
    sleep 1
}

start
stop
read_entry="$(ls "$history"/*.zrs | head -1)"
cp "$read_entry" "$work/before.zrs"
# Four changes in the file (byte = 3 + block offset): the wait price 5,0 -> 6,5 a minute,
# the night coefficient for km up by 3 steps, "Скрыть цену тарифа в пути" on, the second
# travel point's price up by a tenth.
python3 - "$work/before.zrs" "$work/changed.zrs" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
def at(offset):  # the file's place of a block byte of the tariff, options or travel points
    return 3 + offset if offset < 14 else 17 + offset - 18 if offset < 26 else 25 + offset - 40
def u16(offset, value=None):
    if value is None:
        return data[at(offset)] | data[at(offset) + 1] << 8
    data[at(offset)], data[at(offset) + 1] = value & 0xFF, value >> 8
u16(6, 65)
data[at(19)] += 3
data[at(24)] |= 0x01
u16(42, u16(42) * 11 // 10)
open(sys.argv[2], 'wb').write(data)
PY

start
file_menu 1
choose_file "$work/changed.zrs"
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key Return  # save
sleep 2
xdotool key Return  # "Данные сохранены"
sleep 1
file_menu 3
dialog=$(window_id '"История настроек"')
xdotool key Down  # the older entry
sleep 1
import -window "$dialog" "$here/fw41-history.png"
echo "$here/fw41-history.png"
xdotool key Escape
sleep 1
file_menu 4
choose_file "$work/before.zrs"
dialog=$(window_id '"Сравнение с файлом"')
sleep 1
import -window "$dialog" "$here/fw41-compare.png"
echo "$here/fw41-compare.png"
xdotool key Escape
stop
