#!/usr/bin/env bash
# Builds Snowsled, writes the default scene if it is absent and starts the
# program in it. Without a display it rides instead: the program runs inside
# Xvfb, real key presses drive the sled, and the screenshots taken on the way
# are saved as PNG files whose paths are printed.
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
build=$root/build
scene=$build/scene

"$root/scripts/deps.sh" run

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSNOWSLED_TESTS=OFF -DSNOWSLED_BENCH=OFF >/dev/null
cmake --build "$build" --target snowsled snowscene -j"$(nproc)" >/dev/null

generator=$(find "$build" -maxdepth 3 -type f -name snowscene -perm -u+x | head -1)
if [ ! -f "$scene/map_layout.map" ]; then
    [ -n "$generator" ] || { echo "The scene generator snowscene was not built." >&2; exit 1; }
    "$generator" --out "$scene"
fi

if [ -n "${DISPLAY:-}" ]; then
    cd "$scene"
    exec -a snowsled "$build/snowsled"
fi

# --- headless ride ---------------------------------------------------------
shots=$build/ride
mkdir -p "$shots"
log=$shots/console.txt
xvfb_pid=""
app_pid=""
source "$root/scripts/xvfb.sh"
cleanup() {
    local status=$?
    set +e
    stop_app_and_xvfb
    rm -f "$shots/display" "$shots/xvfb.log"
    exit "$status"
}
trap cleanup EXIT
start_xvfb "$shots"

(cd "$scene" && exec -a snowsled "$build/snowsled") >"$log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --name '^snowsled$' | head -1) ||
    { echo "The snowsled window did not appear:" >&2; cat "$log" >&2; exit 1; }
echo "Riding headless on display $DISPLAY (window $window)."

moves=0
# One key at a time: the next goes only after the sled's centre is printed.
press() {
    local key=$1 times=${2:-1}
    for _ in $(seq "$times"); do
        moves=$((moves + 1))
        xdotool key --window "$window" "$key" 2>/dev/null
        for _ in $(seq 200); do
            [ "$(grep -c '^posZ:' "$log")" -ge "$moves" ] && break
            sleep 0.05
        done
        [ "$(grep -c '^posZ:' "$log")" -ge "$moves" ] ||
            { echo "No position after key $key." >&2; cat "$log" >&2; exit 1; }
    done
}

shot() {
    sleep 0.5  # lets the posted redisplay finish
    import -window "$window" "$shots/$1.png"
    echo "$shots/$1.png"
}

sleep 1  # the first frame
shot 1-start
press y 15
shot 2-downhill
press g 30
press y 10
shot 3-turned-left
press j 60
press y 10
shot 4-turned-right

echo "Last position:"
tail -n 3 "$log"
