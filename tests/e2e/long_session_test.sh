#!/usr/bin/env bash
# A long session on the default scene: 5,000 keys (random keys from the whole
# keyboard table and outside it, and a ride off the terrain and back) must
# leave the program running, every console line one it is known to print,
# and its memory no larger after 5,000 keys than after the first 1,000.
# Usage: long_session_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: long_session_test.sh BUILD_DIR}" && pwd)
program=$build/snowsled
generator=$build/snowscene

source "$(dirname "$0")/../../scripts/xvfb.sh"

[ -x "$program" ] || fail "$program is not built"
[ -x "$generator" ] || fail "$generator is not built"
require_tools Xvfb xdotool

keep_on_exit() {
    if [ "$1" -ne 0 ]; then
        mkdir -p "$build/e2e_long_session"
        cp "$work"/out.txt "$work"/err.txt "$build/e2e_long_session/" 2>/dev/null
        echo "console output kept in $build/e2e_long_session" >&2
    fi
}
start_run long

"$generator" --out "$work/scene" >/dev/null || fail "the scene generator failed"

start_xvfb "$work" || fail "no X server"

title=snowsled_long_session
(cd "$work/scene" && exec -a "$title" "$program") >"$work/out.txt" 2>"$work/err.txt" &
app_pid=$!
window=$(timeout 60 xdotool search --sync --name "^$title\$" | head -1) ||
    fail "no window titled $title; stderr: $(cat "$work/err.txt")"
for _ in $(seq 300); do
    grep -q '^adding sled' "$work/out.txt" && break
    sleep 0.1
done
grep -q '^adding sled' "$work/out.txt" || fail "the scene did not load: $(cat "$work/out.txt")"

running() { kill -0 "$app_pid" 2>/dev/null; }
positions() { grep -c '^posX: ' "$work/out.txt" || true; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }

# Keys of the table (eight for the navigation camera, four for the sled) and
# a few outside it, which must print nothing. "Y" is the shifted letter.
table=(a d o l w s e q g j h y)
others=(x Y 5 m space)
RANDOM=20261215
sent=0
sled_keys=0

# Sends the keys in one call and waits until the program has printed the
# sled's centre once for every sled key so far.
send() {
    local key
    for key in "$@"; do
        case $key in g | j | h | y) sled_keys=$((sled_keys + 1)) ;; esac
    done
    xdotool key --window "$window" --delay 0 "$@" 2>/dev/null
    sent=$((sent + $#))
    for _ in $(seq 600); do
        [ "$(positions)" -ge "$sled_keys" ] && return 0
        running || fail "the program ended after $sent keys; stderr: $(tail -5 "$work/err.txt")"
        sleep 0.1
    done
    fail "after $sent keys: $(positions) positions printed, $sled_keys expected"
}

random_keys() {
    local count=$1 batch=() i
    for ((i = 0; i < count; i++)); do
        if ((RANDOM % 8 == 0)); then
            batch+=("${others[RANDOM % ${#others[@]}]}")
        else
            batch+=("${table[RANDOM % ${#table[@]}]}")
        fi
        if [ ${#batch[@]} -eq 50 ]; then
            send "${batch[@]}"
            batch=()
        fi
    done
    [ ${#batch[@]} -eq 0 ] || send "${batch[@]}"
}

repeat_key() {
    local key=$1 count=$2 batch=()
    for ((i = 0; i < 50; i++)); do batch+=("$key"); done
    for ((i = 0; i < count / 50; i++)); do send "${batch[@]}"; done
}

random_keys 1000
rss_early=$(rss_kb)
left_before=$(grep -c '^Error: Sled has left terrain$' "$work/out.txt" || true)

# Off the terrain (it ends at most 60 * sqrt(2) from the middle, the ride is
# 90 long whatever the heading) and back along the same line.
repeat_key y 900
left_after=$(grep -c '^Error: Sled has left terrain$' "$work/out.txt" || true)
[ "$left_after" -gt "$left_before" ] || fail "900 steps forward never left the terrain"
repeat_key h 900
# Back where the ride began: the sled stands on the terrain again.
send y h
[ "$(tail -n 6 "$work/out.txt" | grep -c '^Error')" -eq 0 ] ||
    fail "the sled did not come back onto the terrain: $(tail -n 8 "$work/out.txt")"

random_keys $((5000 - sent))
[ "$sent" -eq 5000 ] || fail "sent $sent keys instead of 5000"
rss_late=$(rss_kb)
running || fail "the program is not running after 5000 keys"

# Every line is one the program prints: the start-up lines, the sled's
# centre as three finite numbers, and the message for a sled off the terrain.
bad=$(grep -Evn '^(Adding terrain|adding sled and dummy sled|pos[XYZ]: -?[0-9]+\.[0-9]{6}|Error: Sled has left terrain)$' \
    "$work/out.txt" | head -5 || true)
[ -z "$bad" ] || fail "unexpected console lines: $bad"
[ "$(head -2 "$work/out.txt")" = "$(printf 'Adding terrain\nadding sled and dummy sled')" ] ||
    fail "unexpected start-up lines: $(head -3 "$work/out.txt")"
[ "$(positions)" -eq "$sled_keys" ] || fail "$(positions) positions for $sled_keys sled keys"
# The three lines of a position stay together.
triples=$(grep '^pos' "$work/out.txt" | paste - - - | grep -cv '^posX: [^	]*	posY: [^	]*	posZ: ' || true)
[ "$triples" -eq 0 ] || fail "$triples positions are not posX, posY, posZ in order"

# The keys allocate nothing that stays: a little slack for the allocator.
slack_kb=2048
growth=$((rss_late - rss_early))
echo "VmRSS after 1000 keys: $rss_early kB; after 5000 keys: $rss_late kB ($growth kB)"
[ "$growth" -le "$slack_kb" ] || fail "memory grew by $growth kB between 1000 and 5000 keys"

echo "PASS"
