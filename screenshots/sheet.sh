#!/bin/bash
# The settings sheet of a 4.1 taximeter as the settings sheet test writes it, one A4 page
# each rendered to screenshots/sheet-verified.png (the settings the taximeter holds) and
# screenshots/sheet-pending.png (an edit not yet written, headed so).
#   screenshots/sheet.sh [build-dir]     (default: build next to this folder)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
test="$build/bin/tst_settingssheet"
[ -x "$test" ] || { echo "no $test - build the tst_settingssheet target first" >&2; exit 1; }
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 ZR58_SHEET_SHOT="$here" \
    "$test" >/dev/null
echo "$here/sheet-verified.png" "$here/sheet-pending.png"
