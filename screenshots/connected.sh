#!/bin/bash
# Screenshots of the main window connected to the simulated taximeter through a link
# named like a Linux device (ttyUSB0) and like a Windows port (COM12): the port
# indicator must show the whole name.
#   screenshots/connected.sh [build-dir]     (default: build next to this folder)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
program="$build/bin/zr58-config"
sim="$build/bin/zr58-sim"
for p in "$program" "$sim"; do
    [ -x "$p" ] || { echo "no $p - build zr58-config and zr58-sim first" >&2; exit 1; }
done

if [ -z "${ZR58_IN_XVFB:-}" ]; then
    exec env ZR58_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$build"
fi

work="$(mktemp -d)"
export XDG_CONFIG_HOME="$work/config"  # a fresh preferences folder
export XDG_DATA_HOME="$work/data"  # and settings history
export XDG_RUNTIME_DIR="$work"
trap 'rm -rf "$work"' EXIT

shot() {  # link-name picture-name; fails when the window did not appear
    local link="$work/$1"
    "$sim" --link "$link" >/dev/null 2>&1 &
    local simpid=$!
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    env LANG=ru_RU.UTF-8 LC_ALL= LC_NUMERIC= "$program" --port "$link" &
    local pid=$!
    local id=""
    for _ in $(seq 50); do
        id=$(xwininfo -root -tree 2>/dev/null | awk '/\("zr58-config" "zr58-config"\)/ {print $1}' | head -1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    sleep 3  # connect, read the taximeter and paint
    [ -n "$id" ] && import -window "$id" "$here/$2.png"
    kill "$pid" "$simpid" 2>/dev/null || true
    wait "$pid" "$simpid" 2>/dev/null || true
    [ -n "$id" ]
}

shoot() {
    for _ in 1 2 3; do
        if shot "$@"; then echo "$here/$2.png"; return; fi
    done
    echo "no window for the link $1" >&2
    return 1
}

shoot ttyUSB0 port-ttyUSB0
shoot COM12 port-COM12
