#!/bin/bash
# Screenshots of the main window for firmware 4.1 and for the legacy firmware 1.8,
# one per tab, and of the window told that the cable's port may not be opened, taken
# under a virtual X server with Russian regional settings.
#   screenshots/make.sh [build-dir]     (default: build next to this folder)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
program="$build/bin/zr58-config"
[ -x "$program" ] || { echo "no $program - build the zr58-config target first" >&2; exit 1; }

if [ -z "${ZR58_IN_XVFB:-}" ]; then
    # -ac: the refused-port shot runs the tool as another user when started as root.
    exec env ZR58_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset -ac" "$0" "$build"
fi

export XDG_CONFIG_HOME="$(mktemp -d)"  # a fresh preferences folder
export XDG_RUNTIME_DIR="$XDG_CONFIG_HOME"
export XDG_DATA_HOME="$XDG_CONFIG_HOME/data"  # and settings history

as_user=()
shot() {  # firmware tab name [program arguments]; fails when the window did not appear
    local arguments=(--show-firmware "$1" --show-tab "$2")
    [ $# -gt 3 ] && arguments=("${@:4}")
    env LANG=ru_RU.UTF-8 LC_ALL= LC_NUMERIC= "${as_user[@]}" "$program" "${arguments[@]}" &
    local pid=$!
    local id=""
    for _ in $(seq 50); do
        id=$(xwininfo -root -tree 2>/dev/null | awk '/\("zr58-config" "zr58-config"\)/ {print $1}' | head -1 || true)
        [ -n "$id" ] && break
        sleep 0.1
    done
    sleep 1  # let the window paint
    [ -n "$id" ] && import -window "$id" "$here/$3.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$id" ]
}

shoot() {
    for _ in 1 2 3; do
        if shot "$@"; then echo "$here/$3.png"; return; fi
    done
    echo "no window for firmware $1, tab $2" >&2
    return 1
}

shoot 4.1 0 fw41-main
shoot 4.1 1 fw41-extra
shoot 4.1 2 fw41-counters
shoot 1.8 0 fw18-main
shoot 1.8 1 fw18-extra

# A port that may not be opened: a simulated taximeter's pseudo-terminal with mode 000,
# opened by an unprivileged user (root would open it anyway).
sim_out="$XDG_CONFIG_HOME/sim.out"
"$build/bin/zr58-sim" >"$sim_out" &
sim=$!
for _ in $(seq 50); do [ -s "$sim_out" ] && break; sleep 0.1; done
device=$(head -n 1 "$sim_out")
chmod 000 "$device"
if [ "$(id -u)" -eq 0 ]; then
    user_home=$(mktemp -d)
    chmod 777 "$user_home"
    as_user=(env HOME="$user_home" XDG_CONFIG_HOME="$user_home" XDG_DATA_HOME="$user_home" XDG_RUNTIME_DIR=
             setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
shoot - - port-refused --port "$device"
as_user=()
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
[ -n "${user_home:-}" ] && rm -rf "$user_home"
rm -rf "$XDG_CONFIG_HOME"
