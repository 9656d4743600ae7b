#!/usr/bin/env bash
# Installs what is missing, builds, and starts the tool connected to a simulated
# taximeter (firmware 4.1 unless ZR58_SIM_ARGS says otherwise), so it can be seen
# working without hardware. Extra arguments go to zr58-config.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
link="${XDG_RUNTIME_DIR:-/tmp}/zr58-sim-$(id -u)"
# shellcheck disable=SC2086
"$root/build/bin/zr58-sim" --firmware 4.1 --link "$link" ${ZR58_SIM_ARGS:-} >/dev/null &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting under xvfb-run." >&2
    xvfb-run -a "$root/build/bin/zr58-config" --port "$link" "$@"
else
    "$root/build/bin/zr58-config" --port "$link" "$@"
fi
