#!/usr/bin/env bash
# Builds Snowsled, writes the default scene if it is absent and starts the
# program in it (any words given go to the program, such as --collide).
# Without a display it rides instead: the program runs inside Xvfb, real key
# presses drive the sled, and the screenshots taken on the way are saved as
# PNG files whose paths are printed; a leg with --collide rides into a tree
# and shows that the sled stops there, a leg with --ride pushes the sled down
# the hill, turns it once while it slides and prints where it came to rest,
# and the last leg rides the default course from the key file recorded in
# scripts/default-course.keys, with screenshots in the air over the jump, at
# the finish and at rest in the run-out below it, where the brake stops the
# sled, and prints the finish lines and where it rested. With
# SNOWSLED_RIDE_FRAMES=DIR
# the ride also saves a frame every few keys into DIR, the --ride leg frames
# while it slides into DIR/slide and the course leg into DIR/course
# (scripts/make_gif.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
build=$root/build
scene=$build/scene

"$root/scripts/deps.sh" run

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSNOWSLED_TESTS=OFF -DSNOWSLED_BENCH=OFF >/dev/null
cmake --build "$build" --target snowsled snowscene -j"$(nproc)" >/dev/null

generator=$(find "$build" -maxdepth 3 -type f -name snowscene -perm -u+x | head -1)
# Written anew when the generator is newer: the recorded course run below
# rides the course and the hill that this generator makes.
if [ ! -f "$scene/map_layout.map" ] || [ "${generator:-}" -nt "$scene/map_layout.map" ]; then
    [ -n "$generator" ] || { echo "The scene generator snowscene was not built." >&2; exit 1; }
    "$generator" --out "$scene"
fi

if [ -n "${DISPLAY:-}" ]; then
    cd "$scene"
    exec -a snowsled "$build/snowsled" "$@"
fi

# --- headless ride ---------------------------------------------------------
shots=$build/ride
mkdir -p "$shots"
log=$shots/console.txt
frames=${SNOWSLED_RIDE_FRAMES:-}
frame_every=3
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

# Starts the program in the scene with the given options; sets app_pid and
# window, and starts a fresh console log.
moves=0
start_app() {
    (cd "$scene" && exec -a snowsled "$build/snowsled" "$@") >"$log" 2>&1 &
    app_pid=$!
    window=$(timeout 30 xdotool search --sync --name '^snowsled$' | head -1) ||
        { echo "The snowsled window did not appear:" >&2; cat "$log" >&2; exit 1; }
    moves=0
    sleep "${first_frame_wait:-1}"  # the first frame
}

stop_app() {
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    app_pid=""
}

frame() {
    [ -n "$frames" ] || return 0
    sleep 0.1  # the posted redisplay
    import -window "$window" "$frames/$(printf '%04d' "$(ls "$frames" | wc -l)").png"
}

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
        [ $((moves % frame_every)) -ne 0 ] || frame
    done
}

shot() {
    sleep 0.5  # lets the posted redisplay finish
    import -window "$window" "$shots/$1.png"
    echo "$shots/$1.png"
}

position() { grep -E '^pos[XZ]:' "$log" | tail -2 | awk '{printf "%s ", $2}'; }

if [ -n "$frames" ]; then
    mkdir -p "$frames"
    rm -rf "$frames"/*.png "$frames/slide"
fi

start_app
echo "Riding headless on display $DISPLAY (window $window)."
frame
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
stop_app

# --- a leg with --collide: straight at the nearest tree downhill -------------
# The layout's words: two ignored, then per kind a file, a count and x z pairs.
read -r tree_x tree_z turns steps < <(tr -s ' \t\r' '\n\n\n' <"$scene/map_layout.map" | awk '
    NF { w[++n] = $1 }
    END {
        best = -1
        i = 3
        for (kind = 0; kind < 2 && i <= n; kind++) {
            count = w[i + 1]; i += 2
            for (k = 0; k < count; k++) {
                x = w[i]; z = w[i + 1]; i += 2; d = x * x + z * z
                if (z < 0 && (best < 0 || d < best)) { best = d; bx = x; bz = z }
            }
        }
        if (best < 0) exit 1
        # A step goes along (-sin a, -cos a) after a turn of a degrees (g: +1).
        a = atan2(-bx, -bz) * 45 / atan2(1, 1)
        printf "%s %s %d %d\n", bx, bz, (a < 0 ? a - 0.5 : a + 0.5), sqrt(best) / 0.1 + 30
    }') || { echo "The layout has no tree downhill for the --collide leg." >&2; exit 1; }

start_app --collide
echo "Riding with --collide towards the tree at ($tree_x, $tree_z)."
if [ "$turns" -ge 0 ]; then press g "$turns"; else press j $((-turns)); fi
previous=""
for _ in $(seq "$steps"); do
    press y
    now=$(position)
    [ "$now" = "$previous" ] && break
    previous=$now
done
shot 5-stopped-at-tree
if grep -q '^Collision!$' "$log" && [ "$now" = "$previous" ]; then
    echo "The sled stopped at the tree at ($tree_x, $tree_z): posX posZ $now"
else
    echo "The sled did not stop at the tree at ($tree_x, $tree_z); last position $now." >&2
    exit 1
fi
stop_app

# --- a last leg with --ride: one push down the hill, one turn on the way ----
# The sled slides by itself now; screenshots are taken while it slides, and
# the program prints its centre once, when it comes to rest.
slide=""
if [ -n "$frames" ]; then
    slide=$frames/slide
    mkdir -p "$slide"
    rm -f "$slide"/*.png
fi
start_app --ride
echo "Riding with --ride: one push down the hill, a turn to the left on the way."
xdotool key --window "$window" y 2>/dev/null
pushed=$(date +%s%N)
taken=0
frames_taken=0
# Window dumps are quick to take; they become PNG files once the sled rests.
grab() { xwd -id "$window" -silent >"$1.xwd"; }
until grep -q '^posZ:' "$log"; do
    elapsed=$((($(date +%s%N) - pushed) / 1000000))
    [ "$elapsed" -lt 60000 ] || { echo "The sled did not come to rest." >&2; exit 1; }
    # Four pictures 0.9 s apart; after the second, ten degrees to the left.
    if [ "$taken" -lt 4 ] && [ "$elapsed" -ge $((300 + taken * 900)) ]; then
        taken=$((taken + 1))
        grab "$shots/6-sliding-$taken"
        [ "$taken" != 2 ] || xdotool key --window "$window" --delay 20 g g g g g g g g g g 2>/dev/null
    fi
    if [ -n "$slide" ]; then
        frames_taken=$((frames_taken + 1))
        grab "$slide/$(printf '%04d' "$frames_taken")"
    fi
    sleep 0.05
done
sleep 0.3  # the frame at rest
[ -z "$slide" ] || grab "$slide/$(printf '%04d' $((frames_taken + 1)))"
for dump in "$shots"/6-sliding-*.xwd ${slide:+"$slide"/*.xwd}; do
    convert "xwd:$dump" "${dump%.xwd}.png"
    rm "$dump"
done
ls "$shots"/6-sliding-*.png
shot 7-came-to-rest
rest=$(grep -E '^pos[XYZ]:' "$log" | tail -3 | awk '{ printf "%s%s", sep, $2; sep = ", " }')
why="friction"
if grep -q '^Collision!$' "$log"; then why="a tree"; fi
if grep -q '^Error: Sled has left terrain$' "$log"; then why="the terrain's edge"; fi
echo "The sled came to rest at ($rest), stopped by $why."
stop_app

# --- the course: a recorded run through the gates, over the jump, to the finish
course=""
if [ -n "$frames" ]; then
    course=$frames/course
    mkdir -p "$course"
    rm -f "$course"/*
fi
trace=$shots/course.csv
rm -f "$trace"
# The replay starts with the first frame: no wait for it here.
first_frame_wait=0 start_app --ride --replay "$root/scripts/default-course.keys" --trace "$trace"
echo "Riding the default course from scripts/default-course.keys."
in_air=""
started=$(date +%s%N)
frames_taken=0
until grep -q '^Best: ' "$log"; do
    [ $((($(date +%s%N) - started) / 1000000)) -lt 60000 ] ||
        { echo "The run did not reach the finish:" >&2; cat "$log" >&2; exit 1; }
    if [ -z "$in_air" ] && awk -F, 'NR > 1 && $10 == 1 { found = 1; exit } END { exit !found }' "$trace"; then
        in_air=1
        grab "$shots/8-in-the-air"
    fi
    if [ -n "$course" ]; then
        frames_taken=$((frames_taken + 1))
        grab "$course/$(printf '%04d' "$frames_taken")"
    fi
    sleep 0.03
done
grab "$shots/9-at-the-finish"
# Braked from the finish, it comes to rest in the run-out.
until grep -q '^posZ: ' "$log"; do
    [ $((($(date +%s%N) - started) / 1000000)) -lt 60000 ] ||
        { echo "The run did not come to rest:" >&2; cat "$log" >&2; exit 1; }
    if [ -n "$course" ]; then
        frames_taken=$((frames_taken + 1))
        grab "$course/$(printf '%04d' "$frames_taken")"
    fi
    sleep 0.03
done
sleep 0.3  # the frame at rest
grab "$shots/10-at-rest"
if [ -n "$course" ]; then
    frames_taken=$((frames_taken + 1))
    grab "$course/$(printf '%04d' "$frames_taken")"
fi
for dump in "$shots"/8-in-the-air.xwd "$shots"/9-at-the-finish.xwd "$shots"/10-at-rest.xwd \
    ${course:+"$course"/*.xwd}; do
    [ -f "$dump" ] || continue
    convert "xwd:$dump" "${dump%.xwd}.png"
    rm "$dump"
done
for picture in 8-in-the-air 9-at-the-finish 10-at-rest; do
    [ ! -f "$shots/$picture.png" ] || echo "$shots/$picture.png"
done
grep -E '^(Missed gate|Finish:|Best:)' "$log"
if grep -q '^Error: Sled has left terrain$' "$log"; then
    echo "The run left the terrain after the finish." >&2
    exit 1
fi
rest=$(grep -E '^pos[XYZ]:' "$log" | tail -3 | awk '{ printf "%s%s", sep, $2; sep = ", " }')
echo "Braked after the finish, the sled came to rest in the run-out at ($rest)."
