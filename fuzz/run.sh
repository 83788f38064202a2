#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one over its seed corpus for the
# given time. Fails when any target finds a crash, a sanitizer report, a
# leak, a broken check or an input that hangs; the input that did it is left
# in BUILD/artifacts/<target>/.
#
# Usage: fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
#   SECONDS_PER_TARGET  default 30
#   TARGET              model pieces sgi layout tree exact heightmap course keys
#                       (default: all of them)
# The build goes to build-fuzz in the source tree, or to $SNOWSLED_FUZZ_BUILD.
set -euo pipefail

seconds=${1:-30}
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${SNOWSLED_FUZZ_BUILD:-$root/build-fuzz}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(model pieces sgi layout tree exact heightmap course keys)

for tool in clang clang++ cmake; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh fuzz)" >&2; exit 1; }
done

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

status=0
for target in "${targets[@]}"; do
    program=$build/fuzz_$target
    seeds=$root/fuzz/corpus/$target
    [ -x "$program" ] || { echo "no fuzz target '$target'" >&2; exit 2; }
    # New inputs go to a scratch corpus; the committed seeds stay as they are.
    work=$(mktemp -d "/tmp/snowsled_corpus_$target.XXXXXX")
    artifacts=$build/artifacts/$target
    mkdir -p "$artifacts"
    log=$build/fuzz_$target.log
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
             -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$artifacts/")
    [ -f "$root/fuzz/dict/$target.dict" ] && options+=(-dict="$root/fuzz/dict/$target.dict")
    if "$program" "${options[@]}" "$work" "$seeds" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, no findings"
    else
        echo "fuzz_$target: FAILED (log $log, inputs in $artifacts):" >&2
        grep -E "ERROR|runtime error|fuzz check failed|SUMMARY|Test unit written" "$log" | head -20 >&2
        status=1
    fi
    rm -rf "$work"
done
exit $status
