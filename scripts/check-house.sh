#!/usr/bin/env bash
# Keeps the house clean: every C++ file formatted with the project's .clang-format, no
# layer including a higher one (core < link < operations < session < ui; storage and form
# beside, on the core only, under the session; report, the printed papers, on core and
# storage under the window; the command line on all but the window and its program, and
# the report only through the print module's header), and src/ clean under clang-tidy and cppcheck (scripts/check-static.sh).
# Prints each offence and fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
status=0

mapfile -t sources < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
    'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "check-house: run clang-format -i on the files above" >&2
    status=1
fi

# The layers each layer may include, itself aside.
declare -A allowed=(
    [core]=""
    [link]="core"
    [operations]="core link"
    [storage]="core"
    [form]="core"
    [session]="core link operations storage form"
    [report]="core storage"
    [ui]="core link operations storage form session report"
    [app]="core link operations storage form session ui report"
    [ctl]="core link operations storage form session report"
)
for layer in "${!allowed[@]}"; do
    while IFS=: read -r file line text; do
        included=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$text")
        [[ $included == "$layer" ]] && continue
        if [[ " ${allowed[$layer]} " != *" $included "* ]]; then
            echo "$file:$line: the $layer layer includes the $included layer: $text" >&2
            status=1
        fi
    done < <(grep -nE '^\s*#\s*include "[a-z]+/' -r "src/$layer" --include='*.cpp' --include='*.h' \
        | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/' || true)
done
# The papers are painted with QtGui alone; zr58ctl reaches them only through the print
# module's entry points, loaded for the commands that print, and links no QtGui.
if grep -nE '^\s*#\s*include <Q(Widget|Application|Dialog|MainWindow|Menu|Push|Label)' -r src/report; then
    echo "check-house: the report layer uses QtGui only, no widgets" >&2
    status=1
fi
if grep -nE '^\s*#\s*include "report/' -r src/ctl | grep -vE 'report/(reportmodule|protocolname).h'; then
    echo "check-house: zr58ctl reaches the report layer only through its QtCore headers" >&2
    status=1
fi
if grep -nE 'zr58_report\b|Qt6::Gui|Qt6::Widgets' src/ctl/CMakeLists.txt; then
    echo "check-house: zr58ctl links no QtGui (the print module is loaded at run time)" >&2
    status=1
fi
./scripts/check-static.sh || status=1
exit $status
