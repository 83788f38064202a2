#!/usr/bin/env bash
# Valgrind memcheck of a short headless ride: the program loads a small
# generated scene inside an X server of its own, a handful of sled and camera
# keys are pressed, and the run must show no invalid read or write and no
# use of an uninitialised value. Memory the program keeps until it ends (the
# scene graph, the models) is by design and not counted.
# Usage: fuzz/memcheck.sh BUILD_DIR   (needs snowsled and snowscene built)
# The full valgrind log is kept as BUILD_DIR/memcheck.log.
set -euo pipefail

build=$(cd "${1:?usage: memcheck.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
program=$build/snowsled
log=$build/memcheck.log

source "$here/../scripts/xvfb.sh"

require_tools valgrind Xvfb xdotool
[ -x "$program" ] || fail "$program is not built"
start_run memcheck

"$build/snowscene" --out "$work/scene" --trees 10 --size 20 >/dev/null || fail "snowscene failed"

start_xvfb "$work" || fail "no X server"

# The window title is the program's argv[0]: run it through a link of that name.
ln -s "$program" "$work/snowsled_memcheck"
# llvmpipe without its worker threads keeps the run short and its order fixed.
(cd "$work/scene" && LP_NUM_THREADS=0 exec valgrind --tool=memcheck --track-origins=yes \
    --leak-check=no --num-callers=30 --suppressions="$here/memcheck.supp" \
    --log-file="$log" "$work/snowsled_memcheck") >"$work/out.txt" 2>"$work/err.txt" &
app_pid=$!
window=$(timeout 300 xdotool search --sync --name 'snowsled_memcheck$' | head -1) ||
    fail "no window; see $log"

positions() { grep -c '^posX: ' "$work/out.txt" || true; }
# Steps, turns and both directions, a camera key and a key outside the table.
expected=0
for key in y y g h j x w y; do
    case $key in g | j | h | y) expected=$((expected + 1)) ;; esac
    xdotool key --window "$window" "$key" 2>/dev/null
    for _ in $(seq 1200); do
        [ "$(positions)" -ge "$expected" ] && break
        sleep 0.1
    done
    [ "$(positions)" -ge "$expected" ] || fail "no position after key $key; see $log"
done
sleep 2  # the last redisplay

# The main loop never returns: end the program and let valgrind write its
# summary.
kill -TERM "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=""

summary=$(grep -E 'ERROR SUMMARY' "$log" | tail -1)
[ -n "$summary" ] || fail "valgrind wrote no summary; see $log"
echo "memcheck: $(grep -c '^posX: ' "$work/out.txt") sled moves; ${summary#*== }"
echo "$summary" | grep -q 'ERROR SUMMARY: 0 errors' || fail "memcheck found errors; see $log"
echo "PASS"
