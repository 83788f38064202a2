#!/usr/bin/env bash
# Times the real program from exec to its first buffer swap, the first frame
# on screen, in a private X server: on the default scene, with no scene at
# all (window and GL only) and on a terrain of about a million triangles.
# Prints each case's runs and median in seconds. Given a second build, runs
# the two in turn, run for run, so that both see the same machine load.
# The server is started with -noreset, as a desktop's server runs on. A
# server without it (xvfb-run's) resets itself when its last client leaves,
# and a program started right after waits for the reset: a loop of runs on
# one xvfb-run server measures about 0.05 s more than the program takes.
# Usage: bench/first_swap.sh BUILD_DIR [RUNS [OTHER_BUILD_DIR]]
set -euo pipefail
export LC_ALL=C

build=$(cd "${1:?usage: first_swap.sh BUILD_DIR [RUNS [OTHER_BUILD_DIR]]}" && pwd)
runs=${2:-7}
source "$(dirname "$0")/preload/setup.sh"
programs=("$program")
if [ -n "${3:-}" ]; then
    other=$(cd "$3" && pwd)/snowsled
    [ -x "$other" ] || { echo "no snowsled in $3" >&2; exit 1; }
    programs+=("$other")
fi
"$generator" --out "$work/default" >/dev/null
mkdir "$work/empty"
# 707 x 707 cells of two triangles: 999,698 terrain triangles.
"$generator" --out "$work/million" --cells 707 >/dev/null

for scene in default empty million; do
    for run in $(seq "$runs"); do
        # Each build goes first in every other round: a run can slow the next.
        order=("${!programs[@]}")
        [ $((run % 2)) -eq 1 ] || order=($(printf '%s\n' "${order[@]}" | sort -rn))
        for p in "${order[@]}"; do
            (
                cd "$work/$scene"
                export SNOWSLED_SWAP_LOG=$work/$scene.$p.times LD_PRELOAD=$work/first_swap_shim.so
                export SNOWSLED_T0=$EPOCHREALTIME
                exec -a snowsled "${programs[$p]}"
            ) >/dev/null 2>&1 || true
        done
    done
    for p in "${!programs[@]}"; do
        log=$work/$scene.$p.times
        label=$scene
        [ "${#programs[@]}" -eq 1 ] || label="$scene (${programs[$p]})"
        echo "$label: $(sort -n "$log" | tr '\n' ' ')median $(sort -n "$log" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') s"
    done
done
