#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one for the given
# number of seconds (default 10) on a working copy of its seed corpus. Prints one line per
# target; exits 1 when a target finds a failing input (kept in build-fuzz/findings/<target>/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
dir=$root/build-fuzz
targets=(fuzz_settingsfile fuzz_linkstatemachine fuzz_numbertext fuzz_preferencesfile
         fuzz_historynames fuzz_ledgerrecord fuzz_commandlines fuzz_setvalues fuzz_bringup)
mkdir -p "$dir"
log=$dir/fuzz-build.log
if ! { CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DZR58_FUZZ=ON \
           -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build "$dir" --target "${targets[@]}"; } >"$log" 2>&1; then
    tail -n 30 "$log"
    echo "fuzz: build failed (full log: $log)"
    exit 1
fi

# Qt's libraries keep no frame pointers: the fast unwinder records junk allocation stacks
# through them, each one new, and ASan's stack store would grow for as long as a run lasts.
# A failing input is run once more with full allocation stacks for its log.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
status=0
for t in "${targets[@]}"; do
    corpus=$dir/corpus/$t
    findings=$dir/findings/$t
    mkdir -p "$corpus" "$findings"
    cp -n "$root/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true
    out=$dir/findings/$t.log
    if "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
           -artifact_prefix="$findings/" "$corpus" >"$out" 2>&1; then
        runs=$(grep -o 'Done [0-9]* runs' "$out" | grep -o '[0-9]*' || echo '?')
        printf '%-24s ok      %s runs in %ss, corpus %s inputs\n' "$t" "$runs" "$seconds" \
            "$(ls "$corpus" | wc -l)"
    else
        crash=$(ls -t "$findings" | head -n 1)
        if [ -n "$crash" ]; then
            ASAN_OPTIONS=fast_unwind_on_malloc=0 "$dir/fuzz/$t" "$findings/$crash" \
                >"$out.replay" 2>&1 || true
        fi
        why=$(grep -m1 -E 'property violated|ERROR: (AddressSanitizer|libFuzzer)|runtime error' \
              "$out" || echo 'see log')
        printf '%-24s FAILED  %s; input %s; log %s(.replay)\n' "$t" "$why" "$findings/$crash" \
            "$out"
        status=1
    fi
done
exit $status
