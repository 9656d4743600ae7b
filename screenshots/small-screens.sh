#!/bin/bash
# The whole screen of a 1024x600 netbook and of a 1366x768 laptop with the main window
# (firmware 4.1) opened on it: the window fits the screen, its pages scroll, and the
# buttons and the status bar stay in view.
#   screenshots/small-screens.sh [build-dir]     (default: build next to this folder)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
program="$build/bin/zr58-config"
[ -x "$program" ] || { echo "no $program - build the zr58-config target first" >&2; exit 1; }

shoot() {  # width height
    local home
    home="$(mktemp -d)"
    ZR58_SHOT="$here/screen-$1x$2.png" XDG_CONFIG_HOME="$home" XDG_RUNTIME_DIR="$home" \
        XDG_DATA_HOME="$home/data" xvfb-run -a -s "-screen 0 $1x$2x24 -noreset" bash -c '
        env LANG=ru_RU.UTF-8 LC_ALL= LC_NUMERIC= "$0" --show-firmware 4.1 &
        pid=$!
        id=""
        for _ in $(seq 50); do
            id=$(xwininfo -root -tree 2>/dev/null | awk "/\\(\"zr58-config\" \"zr58-config\"\\)/ {print \$1}" | head -1 || true)
            [ -n "$id" ] && break
            sleep 0.1
        done
        sleep 1  # let the window paint
        [ -n "$id" ] && import -window root "$ZR58_SHOT"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        [ -n "$id" ]' "$program"
    rm -rf "$home"
    echo "$here/screen-$1x$2.png"
}

shoot 1024 600
shoot 1366 768
