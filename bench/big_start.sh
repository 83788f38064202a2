#!/usr/bin/env bash
# Start-up on a big heightmap terrain: a 2048 x 2048 16-bit PNG made by
# bench/preload/heightmap_png.cpp, turned into a scene with --relief 25
# --size 200 (8,380,418 terrain triangles, a 1.7 GB terrain.mod under /tmp).
# Prints, for the given build:
#   - the generator: seconds for the whole run and model text written a second;
#   - the start-up phases (read, lists, trees, first frame) in one process,
#     at 1M triangles (--cells 707) and on the big terrain, one after the
#     other and as the loader runs them;
#   - run after run, alternating: the real program from exec to its first
#     buffer swap with its peak memory, beside Embree's one-thread build of
#     its hierarchy over the same terrain triangles, and their ratio.
# Given a second build, its program takes its turn in every run as well.
# Needs about 3 GB of free memory at its peak; runs one program at a time,
# each after a pause of SNOWSLED_PAUSE seconds (10).
# Usage: bench/big_start.sh BUILD_DIR [RUNS [OTHER_BUILD_DIR]]
set -euo pipefail
export LC_ALL=C

build=$(cd "${1:?usage: big_start.sh BUILD_DIR [RUNS [OTHER_BUILD_DIR]]}" && pwd)
runs=${2:-3}
source "$(dirname "$0")/preload/setup.sh"
bench=$build/snowsled_bench
[ -x "$bench" ] || { echo "build snowsled_bench first" >&2; exit 1; }
programs=("$program")
if [ -n "${3:-}" ]; then
    other=$(cd "$3" && pwd)/snowsled
    [ -x "$other" ] || { echo "no snowsled in $3" >&2; exit 1; }
    programs+=("$other")
fi
c++ -O2 -o "$work/heightmap_png" "$here/preload/heightmap_png.cpp" -lpng
"$work/heightmap_png" "$work/heightmap.png" 2048

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }

# The generator, timed as a whole; the last run's scene is kept.
for run in $(seq "$runs"); do
    rm -rf "$work/big"
    start=$EPOCHREALTIME
    "$generator" --heightmap "$work/heightmap.png" --relief 25 --size 200 --out "$work/big" \
        >"$work/generator.txt"
    took=$(seconds "$start" "$EPOCHREALTIME")
    bytes=$(stat -c %s "$work/big/terrain.mod")
    echo "generator: $took s, $(awk -v b="$bytes" -v s="$took" 'BEGIN {printf "%.0f", b / s / 1e6}') MB/s of terrain.mod ($bytes bytes)"
done
cat "$work/generator.txt"
"$generator" --out "$work/million" --cells 707 >/dev/null

# Steps one after the other, then as the loader runs them, each in a
# process of its own: a process that ran one has its memory and its
# compiled shaders ready for the next.
phases() {
    for loader in 0 1; do
        SNOWSLED_BENCH_SCENE=$1 "$bench" --benchmark_filter="StartupPhases/loader:$loader" \
            2>/dev/null | awk '/BM_StartupPhases/ {printf "\n  %s ", $1
                for (i = 1; i <= NF; i++) if ($i ~ /_s=|triangles=/) printf "%s ", $i}'
    done
    echo
}
echo "phases, 1M: $(phases "$work/million")"
echo "phases, big: $(phases "$work/big")"

# A process started within a few seconds of one that freed a gigabyte
# faults that memory in far faster than fresh memory (on a virtual machine
# whose host takes freed memory back). So each timed process starts after a
# pause, as a new user's would, and the order turns every other round: the
# programs, then Embree; then Embree, then the programs the other way round.
pause=${SNOWSLED_PAUSE:-10}
first_swap() {
    local p=$1 log=$work/swap.$1
    sleep "$pause"
    rm -f "$log"
    (
        cd "$work/big"
        export SNOWSLED_SWAP_LOG=$log LD_PRELOAD=$work/first_swap_shim.so
        export SNOWSLED_T0=$EPOCHREALTIME
        exec /usr/bin/time -f "%M" -o "$work/peak.$p" "${programs[$p]}"
    ) >/dev/null 2>&1 || true
    swap[$p]=$(cat "$log")
    echo "${swap[$p]}" >>"$work/swaps.$p"
}
embree_build() {
    sleep "$pause"
    embree=$(SNOWSLED_BENCH_SCENE=$work/big "$bench" --benchmark_filter=EmbreeBuildTerrain 2>/dev/null |
        sed -n 's/.*build_s=\([0-9.]*\).*/\1/p')
    echo "$embree" >>"$work/embree"
}
for run in $(seq "$runs"); do
    order=("${!programs[@]}")
    if [ $((run % 2)) -eq 1 ]; then
        for p in "${order[@]}"; do first_swap "$p"; done
        embree_build
    else
        embree_build
        for p in $(printf '%s\n' "${order[@]}" | sort -rn); do first_swap "$p"; done
    fi
    line="run $run:"
    for p in "${!programs[@]}"; do
        peak=$(cat "$work/peak.$p")
        line="$line first swap ${swap[$p]} s, peak $((peak / 1024)) MiB ($(awk -v k="$peak" 'BEGIN {printf "%.0f", k * 1024 / 8380418}') B a triangle);"
    done
    line="$line Embree build $embree s; ratio"
    for p in "${!programs[@]}"; do
        ratio=$(awk -v a="${swap[$p]}" -v b="$embree" 'BEGIN {printf "%.2f", a / b}')
        echo "$ratio" >>"$work/ratios.$p"
        line="$line $ratio"
    done
    echo "$line"
done
for p in "${!programs[@]}"; do
    echo "${programs[$p]}: first swap median $(median <"$work/swaps.$p") s," \
        "ratio to Embree median $(median <"$work/ratios.$p")" \
        "(range $(sort -n "$work/ratios.$p" | head -1)-$(sort -n "$work/ratios.$p" | tail -1))"
done
echo "Embree build median $(median <"$work/embree") s"
