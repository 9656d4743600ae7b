#!/usr/bin/env bash
# Static analysis of src/: clang-tidy with the checks of the root's .clang-tidy and cppcheck
# with the suppressions of scripts/cppcheck-suppressions.txt, each at zero findings. Both read
# the compile commands of a clang configuration in build-tidy/ (or the folder given as $1),
# configured here with the forms' headers generated, so that a clean clone needs no build.
# Prints each finding and fails when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-tidy}
jobs=$(nproc)
log=$dir/check-static.log
mkdir -p "$dir"

# Only the compile commands of src/, and the forms' headers from uic: all that src/ needs
# generated (a source that included a .moc file would need moc's output too).
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
           -DCMAKE_EXPORT_COMPILE_COMMANDS=ON &&
       python3 - "$root/src/" "$dir" <<'EOF'
import json, os, sys
src, build = sys.argv[1], sys.argv[2]
entries = [e for e in json.load(open(os.path.join(build, "compile_commands.json")))
           if e["file"].startswith(src)]
os.makedirs(os.path.join(build, "src-only"), exist_ok=True)
json.dump(entries, open(os.path.join(build, "src-only", "compile_commands.json"), "w"), indent=1)
EOF
       uic=$(qtpaths6 -query QT_HOST_LIBEXECS)/uic &&
       mkdir -p "$dir/src-only/forms" &&
       for form in $(git -C "$root" ls-files 'src/*.ui'); do
           "$uic" "$root/$form" -o "$dir/src-only/forms/ui_$(basename "${form%.ui}").h" || exit 1
       done; } >"$log" 2>&1; then
    tail -n 30 "$log"
    echo "check-static: configuring $dir failed (full log: $log)" >&2
    exit 1
fi

status=0
tidy=$dir/clang-tidy.log
if ! run-clang-tidy -p "$dir/src-only" -j "$jobs" -quiet -header-filter="^$root/src/" \
         -extra-arg="-I$dir/src-only/forms" >"$tidy" 2>&1; then
    # The findings without the colours and the include notes that lead to them.
    sed 's/\x1b\[[0-9;]*m//g' "$tidy" | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' |
        sort -u >&2 || tail -n 30 "$tidy" >&2
    echo "check-static: clang-tidy has findings (full log: $tidy)" >&2
    status=1
fi

# The Linux branches are the ones cppcheck reads: it sees no Qt header to define Q_OS_*.
if ! cppcheck --project="$dir/src-only/compile_commands.json" -j "$jobs" --quiet \
         --std=c++20 --library=qt -DQ_OS_UNIX -DQ_OS_LINUX \
         --enable=warning,style,performance,portability --inline-suppr \
         --suppressions-list="$root/scripts/cppcheck-suppressions.txt" --error-exitcode=1 \
         --template='{file}:{line}: {severity} {id}: {message}'; then
    echo "check-static: cppcheck has findings" >&2
    status=1
fi
exit $status
