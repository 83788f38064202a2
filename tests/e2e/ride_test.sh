#!/usr/bin/env bash
# Rides the real program in an X server of its own: a small scene, real key
# events through xdotool, the printed lines and a screenshot checked.
# Usage: ride_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: ride_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
program=$build/snowsled

source "$here/../../scripts/xvfb.sh"

[ -x "$program" ] || fail "$program is not built"
require_tools Xvfb xdotool import convert

# The screenshots stay in the build tree for a look afterwards.
keep_on_exit() {
    mkdir -p "$build/e2e_ride"
    cp "$work"/*.png "$work"/out.txt "$build/e2e_ride/" 2>/dev/null || true
}
start_run ride

start_xvfb "$work" || fail "no X server"

count() { grep -c "^$1" "$work/out.txt" || true; }

# Sends one key and waits until the program has printed the sled's centre
# the given number of times in all.
key_and_wait() {
    local key=$1 want=$2
    xdotool key --window "$window" "$key" 2>/dev/null
    for _ in $(seq 100); do
        [ "$(count posZ:)" -ge "$want" ] && return 0
        sleep 0.1
    done
    fail "no position printed after key $key; output:
$(cat "$work/out.txt")"
}

pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

shot() {
    sleep 0.5  # the redisplay the key posted
    import -window "$window" "$1"
}

sky="srgb(38,140,191)"

# --- the ride --------------------------------------------------------------
cp -r "$here/scene" "$work/scene"
start_program "$work/scene" snowsled_e2e
for _ in $(seq 100); do
    [ "$(count adding)" -ge 1 ] && break
    sleep 0.1
done
[ "$(head -2 "$work/out.txt")" = "$(printf 'Adding terrain\nadding sled and dummy sled')" ] ||
    fail "unexpected start-up output: $(cat "$work/out.txt")"

# Three steps away from the eye along -z; the 0.4 high sled box rests on the
# flat ground at height 0.
for i in 1 2 3; do key_and_wait y "$i"; done
# Keys outside the table print nothing: the turn after them is the fourth move.
xdotool key --window "$window" x 2>/dev/null
xdotool key --window "$window" Y 2>/dev/null
xdotool key --window "$window" 5 2>/dev/null
key_and_wait g 4

expected="$(printf 'posX: 0.000000\nposY: 0.200000\nposZ: -0.100000\n')
$(printf 'posX: 0.000000\nposY: 0.200000\nposZ: -0.200000\n')
$(printf 'posX: 0.000000\nposY: 0.200000\nposZ: -0.300000\n')
$(printf 'posX: 0.000000\nposY: 0.200000\nposZ: -0.300000\n')"
actual=$(tail -n +3 "$work/out.txt")
[ "$actual" = "$expected" ] || fail "positions differ. Expected:
$expected
Got:
$actual"

shot "$work/ride.png"
[ "$(convert "$work/ride.png" -format '%w %h' info:)" = "1024 768" ] || fail "window is not 1024x768"
[ "$(pixel "$work/ride.png" 100 4)" = "$sky" ] || fail "the top is not the sky colour"
[ "$(pixel "$work/ride.png" 512 480)" != "$sky" ] || fail "nothing is drawn in the middle"
ground=$(pixel "$work/ride.png" 512 700)
[ "$ground" != "$sky" ] || fail "no ground below the sled"
[ "$(pixel "$work/ride.png" 512 480)" != "$ground" ] || fail "no sled in the middle"

# --- at rest: waiting for keys costs (almost) no processor time -------------
sleep 0.5
used=$(ticks_used 3)
hz=$(getconf CLK_TCK)
# Under a fifth of a core over the three seconds, a bound far from both the
# nap's few ticks and a spinning loop's full core.
[ "$used" -lt $((3 * hz / 5)) ] || fail "the waiting program used $used ticks in 3 s ($hz a second)"
stop_program

# --- the tree straight ahead: ridden through, or stopped with --collide -----
# Whether two printed numbers agree to within the steps' rounding.
near() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a - b < 1e-3 && b - a < 1e-3) }'; }

# Its near face is 4.35 ahead of the start and the sled's front 0.6: the
# 38th step would touch it.
for run in through stopped; do
    if [ "$run" = stopped ]; then
        start_program "$work/scene" snowsled_collide --collide
    else
        start_program "$work/scene" snowsled_through
    fi
    for i in $(seq 45); do key_and_wait y "$i"; done
    last=$(grep '^posZ:' "$work/out.txt" | tail -1 | awk '{print $2}')
    if [ "$run" = stopped ]; then
        near "$last" -3.7 || fail "--collide: the sled did not stop at the tree: $last"
        [ "$(grep -c '^Collision!$' "$work/err.txt")" = 8 ] ||
            fail "--collide: expected 8 refused steps; stderr: $(cat "$work/err.txt")"
    else
        near "$last" -4.5 || fail "the sled did not ride through the tree: $last"
        [ ! -s "$work/err.txt" ] || fail "unexpected stderr: $(cat "$work/err.txt")"
    fi
    stop_program
done

# --- an unknown option: the usage line and status 2 -------------------------
status=0
"$program" --bogus >"$work/out.txt" 2>"$work/err.txt" || status=$?
[ "$status" = 2 ] || fail "an unknown option gave status $status"
[ "$(cat "$work/err.txt")" = "usage: $program [--collide] [--no-cull] [--ride [--friction MU] [--drag K] [--grip MU] [--record FILE | --replay FILE] [--trace FILE]]" ] ||
    fail "unexpected usage line: $(cat "$work/err.txt")"

# --- no layout: only the sky, and sled keys do nothing ----------------------
mkdir "$work/empty"
start_program "$work/empty" snowsled_empty
for _ in $(seq 100); do
    [ -s "$work/out.txt" ] && break
    sleep 0.1
done
[ "$(cat "$work/out.txt")" = "Could not read layout map" ] ||
    fail "missing layout not reported: $(cat "$work/out.txt")"
xdotool key --window "$window" y 2>/dev/null
shot "$work/empty.png"
[ "$(pixel "$work/empty.png" 512 384)" = "$sky" ] || fail "an empty scene draws something"
[ "$(cat "$work/out.txt")" = "Could not read layout map" ] || fail "a sled key acted without a sled"
stop_program

echo "PASS"
