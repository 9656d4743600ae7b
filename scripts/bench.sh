#!/usr/bin/env bash
# Installs what is missing, builds the benchmark and the programs it measures
# (RelWithDebInfo into build-bench/) and runs it. Arguments go to zr58-bench:
#   scripts/bench.sh              the table (medians of 7 runs, two to four minutes)
#   scripts/bench.sh --runs 15    more runs per measurement
#   scripts/bench.sh --soak 1000  connect-reboot-reconnect soak run; fails if memory grew
# Without a display the run goes under xvfb-run, so that "start to window shown" is
# measured on an X server (Xvfb) rather than offscreen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build-bench
"$root/scripts/deps.sh"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target zr58-bench zr58-config zr58ctl zr58-sim zr58-bare zr58-bare-core >/dev/null
if [[ -z "${DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$dir/bin/zr58-bench" "$@"
fi
exec "$dir/bin/zr58-bench" "$@"
