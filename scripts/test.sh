#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then each fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j2
"$root/scripts/fuzz.sh" 10
