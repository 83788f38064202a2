#!/usr/bin/env bash
# Times a sled key from the moment it is flushed to the X server until the
# program's next buffer swap, and the program's processor use while it
# waits between keys. Default scene (SNOWSLED_CELLS=N for a terrain of N x N
# cells, SNOWSLED_SCENE=DIR for a scene folder written beforehand), private
# X server. Prints each key's latency, the median, and the CPU ticks used
# over 5 s at rest.
# Usage: bench/key_latency.sh BUILD_DIR [KEYS] [PROGRAM_OPTIONS...]
set -euo pipefail
export LC_ALL=C

build=$(cd "${1:?usage: key_latency.sh BUILD_DIR [KEYS] [OPTIONS...]}" && pwd)
keys=${2:-21}
shift $(($# > 1 ? 2 : 1))
source "$(dirname "$0")/preload/setup.sh"
c++ -O2 -o "$work/send_keys" "$here/preload/send_keys.cpp" -lX11
if [ -n "${SNOWSLED_SCENE:-}" ]; then
    ln -s "$(cd "$SNOWSLED_SCENE" && pwd)" "$work/scene"
else
    "$generator" --out "$work/scene" ${SNOWSLED_CELLS:+--cells "$SNOWSLED_CELLS"} >/dev/null
fi

swaps=$work/swaps
(
    cd "$work/scene"
    export SNOWSLED_SWAP_LOG=$swaps SNOWSLED_SWAP_ALL=1 LD_PRELOAD=$work/first_swap_shim.so
    exec -a snowsled "$program" "$@"
) >"$work/out.txt" 2>&1 &
app_pid=$!
window=$(timeout 60 xdotool search --sync --name '^snowsled$' | head -1)
for _ in $(seq 1200); do [ -s "$swaps" ] && break; sleep 0.1; done
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }
before=$(ticks)
sleep 5
echo "at rest: $(($(ticks) - before)) CPU ticks in 5 s ($(getconf CLK_TCK) a second)"

count=$(wc -l <"$swaps")
"$work/send_keys" "$window" "$keys" yh >"$work/sent"
sleep 0.5
# Each key's time to the first swap after it.
awk -v skip="$count" 'NR == FNR { sent[++n] = $1; next }
    FNR > skip { swap[++m] = $1 }
    END {
        j = 1
        for (i = 1; i <= n; i++) {
            while (j <= m && swap[j] < sent[i]) j++
            if (j <= m) printf "%.1f\n", (swap[j] - sent[i]) * 1000
        }
    }' "$work/sent" "$swaps" >"$work/latency"
echo "key to swap (ms): $(sort -n "$work/latency" | tr '\n' ' ')"
echo "median: $(sort -n "$work/latency" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}') ms"
