#!/usr/bin/env bash
# Ride mode in the real program, in an X server of its own, on the default
# scene from the generator: the keys print nothing, a push sends the sled
# down the hill until it comes to rest (at a tree or the terrain's edge, or
# by friction when that holds it), the sled's centre is printed once per
# rest, the program rests without using the processor, and a bad setting is
# refused with the usage line and status 2.
# Usage: ride_mode_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: ride_mode_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
program=$build/snowsled
generator=$(find "$build" -maxdepth 3 -type f -name snowscene -perm -u+x | head -1)

source "$here/../../scripts/xvfb.sh"

[ -x "$program" ] || fail "$program is not built"
[ -n "$generator" ] || fail "the scene generator snowscene is not built in $build"
require_tools Xvfb xdotool

keep_on_exit() {
    mkdir -p "$build/e2e_ride_mode"
    cp "$work"/out.txt "$work"/err.txt "$build/e2e_ride_mode/" 2>/dev/null || true
}
start_run ride_mode

start_xvfb "$work" || fail "no X server"
"$generator" --out "$work/scene" >/dev/null

# Starts the program on the default scene, under the given window title with
# any further words as its options, and waits until the scene is loaded.
start() {
    start_program "$work/scene" "$@"
    for _ in $(seq 100); do
        [ "$(count adding)" -ge 1 ] && return 0
        sleep 0.1
    done
    fail "the scene did not load: $(cat "$work/out.txt")"
}

count() { grep -c "^$1" "$work/out.txt" || true; }

key() { xdotool key --window "$window" "$1" 2>/dev/null; }

# Waits until the sled's centre has been printed `want` times in all.
wait_for_rest() {
    local want=$1 seconds=$2
    for _ in $(seq $((seconds * 10))); do
        [ "$(count posZ:)" -ge "$want" ] && return 0
        sleep 0.1
    done
    fail "the sled did not come to rest within $seconds s; output:
$(cat "$work/out.txt")
$(cat "$work/err.txt")"
}

rest_z() { grep '^posZ:' "$work/out.txt" | sed -n "${1}p" | awk '{print $2}'; }
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# --- down the default hill: it slides until a tree or the edge stops it -----
start snowsled_ride --ride
# Turns before the first push print nothing, and the sled is held.
for k in g g j j; do key "$k"; done
sleep 1
[ "$(count pos)" = 0 ] || fail "a key printed position lines in ride mode: $(cat "$work/out.txt")"
key y
wait_for_rest 1 60
sleep 0.5
[ "$(count posX:)$(count posY:)$(count posZ:)" = 111 ] ||
    fail "expected the three lines once: $(cat "$work/out.txt")"
# A glancing hit on the way slows the sled and prints "Collision!" as well;
# the rest comes at a tree or the terrain's edge, which it reaches once.
stops=$(($(grep -c '^Collision!$' "$work/err.txt" || true) + $(count 'Error: Sled has left terrain')))
[ "$stops" -ge 1 ] && [ "$(count 'Error: Sled has left terrain')" -le 1 ] ||
    fail "expected a stop at a tree or the edge; stdout:
$(cat "$work/out.txt")
stderr: $(cat "$work/err.txt")"
below "$(rest_z 1)" -10 || fail "the sled did not slide down the hill: posZ $(rest_z 1)"

# --- at rest: under 2 % of a core ---------------------------------------------
sleep 0.5
used=$(ticks_used 5)
hz=$(getconf CLK_TCK)
[ "$used" -lt $((5 * hz / 50)) ] || fail "at rest the program used $used ticks in 5 s ($hz a second)"
stop_program

# --- friction that holds the sled on the hill: each push ends in a rest ------
start snowsled_held --ride --friction 0.5
key y
wait_for_rest 1 10
key y
key y
wait_for_rest 2 10
sleep 0.5
[ "$(count posZ:)" = 2 ] || fail "expected two rests: $(cat "$work/out.txt")"
[ ! -s "$work/err.txt" ] || fail "unexpected stderr: $(cat "$work/err.txt")"
# One push goes about 0.2 m down against this friction, two pushes four
# times as far.
below "$(rest_z 2)" "$(rest_z 1)" || fail "the second rest is not further down: $(rest_z 1) $(rest_z 2)"
below "$(rest_z 1)" 0 || fail "the first push went nowhere: $(rest_z 1)"
below -2 "$(rest_z 2)" || fail "the sled was not held by friction: $(rest_z 2)"
stop_program

# --- settings that are not finite numbers >= 0 --------------------------------
usage="usage: $program [--collide] [--no-cull] [--ride [--friction MU] [--drag K] [--grip MU] [--record FILE | --replay FILE] [--trace FILE]]"
for words in "--ride --friction abc" "--ride --friction -0.1" "--ride --drag inf" \
    "--ride --drag" "--friction 0.1"; do
    status=0
    # shellcheck disable=SC2086
    "$program" $words >"$work/out.txt" 2>"$work/err.txt" || status=$?
    [ "$status" = 2 ] || fail "$words gave status $status"
    [ "$(cat "$work/err.txt")" = "$usage" ] || fail "$words: unexpected stderr: $(cat "$work/err.txt")"
    [ ! -s "$work/out.txt" ] || fail "$words printed: $(cat "$work/out.txt")"
done

echo "PASS"
