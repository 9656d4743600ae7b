#!/usr/bin/env bash
# Keeps the house clean: every C++ file formatted with the project's .clang-format, no
# layer including a higher one (core < link < operations < session < ui; storage and form
# beside, on the core only, under the session; the command line on all but the window and
# its program), and src/ clean under clang-tidy and cppcheck (scripts/check-static.sh).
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
    [ui]="core link operations storage form session"
    [app]="core link operations storage form session ui"
    [ctl]="core link operations storage form session"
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
./scripts/check-static.sh || status=1
exit $status
