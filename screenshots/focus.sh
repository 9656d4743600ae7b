#!/bin/bash
# The first Tab stops after "Выход" as the keyboard test walks them: the window at each
# stop, rendered to screenshots/focus-1.png ... focus-4.png.
#   screenshots/focus.sh [build-dir]     (default: build next to this folder)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
test="$build/bin/tst_windowkeyboard"
[ -x "$test" ] || { echo "no $test - build the tst_windowkeyboard target first" >&2; exit 1; }
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ZR58_FOCUS_SHOT="$here" \
    "$test" tabStopsShowTheFocus >/dev/null
ls "$here"/focus-*.png
