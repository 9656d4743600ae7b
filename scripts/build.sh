#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1, with extra cmake flags after it).
# ZR58_WERROR=ON in the environment turns compiler warnings into errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZR58_WERROR="${ZR58_WERROR:-OFF}" "$@" >/dev/null
cmake --build "$dir"
