#!/usr/bin/env bash
# Times the real program from exec to its first buffer swap, the first frame
# on screen, in a private X server: on the default scene, with no scene at
# all (window and GL only) and on a terrain of about a million triangles.
# Prints each case's runs and median in seconds.
# Usage: bench/first_swap.sh BUILD_DIR [RUNS]
set -euo pipefail
export LC_ALL=C

build=$(cd "${1:?usage: first_swap.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-7}
source "$(dirname "$0")/preload/setup.sh"
"$generator" --out "$work/default" >/dev/null
mkdir "$work/empty"
# 707 x 707 cells of two triangles: 999,698 terrain triangles.
"$generator" --out "$work/million" --cells 707 >/dev/null

for scene in default empty million; do
    log=$work/$scene.times
    for _ in $(seq "$runs"); do
        (
            cd "$work/$scene"
            export SNOWSLED_SWAP_LOG=$log LD_PRELOAD=$work/first_swap_shim.so
            export SNOWSLED_T0=$EPOCHREALTIME
            exec -a snowsled "$program"
        ) >/dev/null 2>&1 || true
    done
    echo "$scene: $(sort -n "$log" | tr '\n' ' ')median $(sort -n "$log" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') s"
done
