#!/usr/bin/env bash
# Frames per second while the sled slides in ride mode (the overlay drawn),
# on the default scene in a private X server: one push down the hill, then
# every buffer swap until the sled comes to rest is counted. Prints, per run,
# the frames, the seconds of sliding, the frame rate, the median and longest
# time between frames and how many fixed steps each frame showed (read from
# the ride's trace as each frame is swapped), then the processor ticks used
# over 5 s at rest.
# Usage: bench/ride_fps.sh BUILD_DIR [RUNS [PROGRAM_OPTIONS...]]
set -euo pipefail
export LC_ALL=C

build=$(cd "${1:?usage: ride_fps.sh BUILD_DIR [RUNS [OPTIONS...]]}" && pwd)
runs=${2:-3}
shift $(($# > 1 ? 2 : 1))
source "$(dirname "$0")/preload/setup.sh"
"$generator" --out "$work/scene" ${SNOWSLED_CELLS:+--cells "$SNOWSLED_CELLS"} >/dev/null

now() { date +%s.%N; }

for run in $(seq "$runs"); do
    swaps=$work/swaps$run
    out=$work/out$run.txt
    (
        cd "$work/scene"
        export SNOWSLED_SWAP_LOG=$swaps SNOWSLED_SWAP_ALL=1 LD_PRELOAD=$work/first_swap_shim.so
        export SNOWSLED_SWAP_TRACE=$work/trace$run.csv XDG_DATA_HOME=$work/data
        exec -a snowsled "$program" --ride --trace "$work/trace$run.csv" "$@"
    ) >"$out" 2>&1 &
    app_pid=$!
    window=$(timeout 60 xdotool search --sync --name '^snowsled$' | head -1)
    for _ in $(seq 600); do [ -s "$swaps" ] && break; sleep 0.1; done
    sleep 1

    pushed=$(now)
    xdotool key --window "$window" y 2>/dev/null
    for _ in $(seq 1200); do grep -q '^posZ:' "$out" && break; sleep 0.05; done
    rested=$(now)
    grep -q '^posZ:' "$out" || { echo "the sled did not come to rest" >&2; cat "$out" >&2; exit 1; }
    sleep 0.2

    # The swaps between the push and the rest line; the first gap runs from
    # the push.
    awk -v from="$pushed" -v to="$rested" '
        $1 > from && $1 <= to { t[++n] = $1; rows[n] = $2 }
        END {
            if (n < 2) { print "too few frames"; exit 1 }
            for (i = 2; i <= n; i++) {
                gap[i - 1] = (t[i] - t[i - 1]) * 1000
                shown[rows[i] - rows[i - 1]]++
            }
            m = n - 1
            for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++)
                if (gap[j] < gap[i]) { x = gap[i]; gap[i] = gap[j]; gap[j] = x }
            seconds = t[n] - t[1]
            printf "run: %d frames in %.2f s sliding: %.1f frames/s; between frames median %.1f ms, longest %.1f ms\n",
                n, seconds, (n - 1) / seconds, gap[int((m + 1) / 2)], gap[m]
            printf "  steps a frame:"
            for (k = 0; k <= 12; k++) if (k in shown) printf " %d steps x %d", k, shown[k]
            printf "\n"
        }' "$swaps"
    echo "  came to rest at $(grep -E '^pos[XZ]:' "$out" | tail -2 | awk '{printf "%s ", $2}')(x z)"

    if [ "$run" = "$runs" ]; then
        sleep 1  # the chase view settles
        echo "at rest: $(ticks_used 5) CPU ticks in 5 s ($(getconf CLK_TCK) a second)"
    fi
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
done
