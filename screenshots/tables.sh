#!/bin/bash
# The tables that set settings side by side, with every setting's label, as their test
# shows them: screenshots/table-compare.png ("Сравнение с файлом"), table-history.png
# ("История настроек") and table-transfer.png ("Перенос настроек"), on a 1024×600 screen.
#   screenshots/tables.sh [build-dir]     (default: build next to this folder)
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
test="$build/bin/tst_comparisontables"
[ -x "$test" ] || { echo "no $test - build the tst_comparisontables target first" >&2; exit 1; }
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    LC_ALL=C.UTF-8 ZR58_TABLE_SHOT="$here" \
    xvfb-run -a -s "-screen 0 1024x600x24" "$test" -platform xcb >/dev/null
ls "$here"/table-*.png
