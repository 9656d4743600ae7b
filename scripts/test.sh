#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then each fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
# Four at a time on two cores: the tests mostly wait on the protocol's timers (about 9 s of
# CPU for the whole suite), so the wall time halves.
ctest --test-dir "$root/build" --output-on-failure -j4
"$root/scripts/fuzz.sh" 10
