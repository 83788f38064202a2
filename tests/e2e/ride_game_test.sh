#!/usr/bin/env bash
# The ride as a game in the real program, in an X server of its own, on the
# generated default scene: the recorded run shipped in scripts/ reaches the
# finish through every gate, prints both lines, and braked after the finish
# comes to rest on the snow of the run-out; the overlay shows the
# speed and the time (read back from a screenshot by OCR); the best time is
# kept in a private data folder; the program is quiet at rest; keys pressed
# and released on the keyboard are recorded, and their replay gives the
# same trace byte for byte, also for a turn key held on a sled at rest,
# which aims it; a damaged replay file, an unwritable trace and a
# faulty course file are refused in one line.
# Usage: ride_game_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: ride_game_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
keys=$here/../../scripts/default-course.keys
program=$build/snowsled
generator=$(find "$build" -maxdepth 3 -type f -name snowscene -perm -u+x | head -1)

source "$here/../../scripts/xvfb.sh"

[ -x "$program" ] || fail "$program is not built"
[ -n "$generator" ] || fail "the scene generator snowscene is not built in $build"
require_tools Xvfb xdotool import convert tesseract

keep_on_exit() {
    mkdir -p "$build/e2e_ride_game"
    cp "$work"/*.txt "$work"/*.png "$work"/*.csv "$build/e2e_ride_game/" 2>/dev/null || true
}
start_run ride_game

start_xvfb "$work" || fail "no X server"
"$generator" --out "$work/scene" >/dev/null
# Best times go to a folder of this run's, not the user's.
export XDG_DATA_HOME=$work/data

count() { grep -c "^$1" "$work/out.txt" || true; }

# Waits until a line starting with $1 has been printed; $2 seconds at most.
wait_for() {
    for _ in $(seq $(($2 * 10))); do
        [ "$(count "$1")" -ge 1 ] && return 0
        sleep 0.1
    done
    fail "no line '$1' within $2 s; output:
$(cat "$work/out.txt")
$(cat "$work/err.txt")"
}

# --- the shipped run down the default course reaches the finish -------------
start_program "$work/scene" snowsled_course --ride --replay "$keys" --trace "$work/run.csv"
wait_for "Best: " 60
sleep 0.3
import -window "$window" "$work/finish.png"
finish=$(sed -n 's/^Finish: \([0-9.]*\) s$/\1/p' "$work/out.txt")
best=$(sed -n 's/^Best: \([0-9.]*\) s$/\1/p' "$work/out.txt")
[ -n "$finish" ] || fail "no counted finish: $(cat "$work/out.txt")"
[ "$finish" = "$best" ] || fail "the first finish is not the best: $finish against $best"
! grep -q '^Missed gate' "$work/out.txt" || fail "a gate was missed: $(cat "$work/out.txt")"
# The first lines say what loaded, then the finish; the course file was good.
[ "$(sed -n '3p' "$work/out.txt")" = "Finish: $finish s" ] ||
    fail "unexpected lines before the finish: $(cat "$work/out.txt")"
# The trace: its header, and rows in the air over the jump.
[ "$(head -1 "$work/run.csv")" = "step,t,x,y,z,vx,vy,vz,heading,airborne" ] || fail "no trace header"
flying=$(awk -F, 'NR > 1 && $10 == 1' "$work/run.csv" | wc -l)
[ "$flying" -ge 12 ] || fail "the sled did not fly over the jump ($flying rows in the air)"

# The overlay, read back from the picture.
convert "$work/finish.png" -crop 360x200+0+0 +repage -colorspace Gray -resize 300% -negate "$work/overlay.png"
# Only the letters, digits and signs the overlay writes: a "s" read as "$"
# is no misreading then.
tesseract "$work/overlay.png" "$work/overlay" --psm 6 \
    -c tessedit_char_whitelist="ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789./:, " \
    >/dev/null 2>&1
grep -Eq 'Speed [0-9]+ km/h' "$work/overlay.txt" || fail "no speed in the overlay: $(cat "$work/overlay.txt")"
grep -Eq "Time $finish s" "$work/overlay.txt" || fail "no time in the overlay: $(cat "$work/overlay.txt")"
grep -Eq "Finish $finish s" "$work/overlay.txt" || fail "no finish in the overlay: $(cat "$work/overlay.txt")"

# The best time is kept, the folder the user's alone.
[ "$(stat -c %a "$XDG_DATA_HOME/snowsled")" = 700 ] || fail "the data folder is not private"
grep -q " $work/scene\$" "$XDG_DATA_HOME/snowsled/best-times" ||
    fail "no best time for the scene: $(cat "$XDG_DATA_HOME/snowsled/best-times")"

# --- braked after the finish, it rests on the snow of the run-out: quiet ------
wait_for "posZ:" 30
! grep -q '^Error: Sled has left terrain' "$work/out.txt" ||
    fail "the run left the terrain: $(cat "$work/out.txt")"
rest_z=$(sed -n 's/^posZ: //p' "$work/out.txt" | tail -1)
finish_z=$(awk '$1 == "finish" { print $3 }' "$work/scene/course.map")
awk -v z="$rest_z" -v f="$finish_z" 'BEGIN { exit !(z < f - 5 && z > -59) }' ||
    fail "the run did not rest in the run-out: at z $rest_z, the finish at $finish_z"
awk -F, 'END { exit !($6 == 0 && $7 == 0 && $8 == 0) }' "$work/run.csv" ||
    fail "the trace does not end at rest: $(tail -1 "$work/run.csv")"
lines=$(wc -l <"$work/out.txt")
sleep 0.5
used=$(ticks_used 4)
hz=$(getconf CLK_TCK)
[ "$used" -lt $((4 * hz / 50)) ] || fail "at rest the program used $used ticks in 4 s ($hz a second)"
[ "$(wc -l <"$work/out.txt")" = "$lines" ] || fail "the program printed at rest: $(cat "$work/out.txt")"
stop_program

# The same run again: the same time, still the best.
start_program "$work/scene" snowsled_again --ride --replay "$keys"
wait_for "Best: " 60
[ "$(grep '^Finish:\|^Best:' "$work/out.txt")" = "Finish: $finish s
Best: $finish s" ] || fail "the second run differs: $(cat "$work/out.txt")"
stop_program

# --- keys from the keyboard, recorded, then replayed --------------------------
start_program "$work/scene" snowsled_record --ride --record "$work/keys.txt" --trace "$work/live.csv"
for _ in $(seq 100); do [ "$(count adding)" -ge 1 ] && break; sleep 0.1; done
hold() { xdotool keydown --window "$window" "$1" 2>/dev/null; sleep "$2"; xdotool keyup --window "$window" "$1" 2>/dev/null; }
hold y 0.05
sleep 0.3
hold y 0.05
sleep 0.5
hold g 0.6
sleep 0.2
hold b 0.8
hold j 0.3
wait_for "posZ:" 60
stop_program
grep -q '^[0-9]* down g$' "$work/keys.txt" || fail "no turn recorded: $(cat "$work/keys.txt")"
down=$(grep ' down g$' "$work/keys.txt" | awk '{print $1}')
up=$(grep ' up g$' "$work/keys.txt" | awk '{print $1}')
# Held 0.6 s: about 72 steps between the press and the release.
[ $((up - down)) -gt 40 ] || fail "the turn was not held: $(cat "$work/keys.txt")"
cp "$work/out.txt" "$work/live_out.txt"

start_program "$work/scene" snowsled_replay --ride --replay "$work/keys.txt" --trace "$work/replay.csv"
wait_for "posZ:" 60
sleep 0.3
stop_program
cmp "$work/live.csv" "$work/replay.csv" || fail "the replay's trace differs from the recorded ride's"
[ "$(grep '^pos' "$work/out.txt")" = "$(grep '^pos' "$work/live_out.txt")" ] ||
    fail "the replay rested elsewhere"

# --- a turn key held at rest aims the sled, and the replay aims it alike ------
start_program "$work/scene" snowsled_aim --ride --record "$work/aim.keys" --trace "$work/aim.csv"
for _ in $(seq 100); do [ "$(count adding)" -ge 1 ] && break; sleep 0.1; done
hold g 1.0
# Printed as the sled rests again once the key is up.
wait_for "posZ:" 10
lines=$(wc -l <"$work/out.txt")
sleep 0.3
used=$(ticks_used 2)
[ "$used" -lt $((2 * hz / 50)) ] || fail "aimed, at rest the program used $used ticks in 2 s"
[ "$(wc -l <"$work/out.txt")" = "$lines" ] || fail "the program printed at rest: $(cat "$work/out.txt")"
stop_program
# Held a second: 1 degree for the press, then about 50 at 60 a second, the
# sled still where it stood (its centre swings a little about its origin).
awk -F, 'NR == 2 { x = $3; z = $5 }
    NR > 1 { if (($3 - x)^2 + ($5 - z)^2 > 0.01 || $6 != 0 || $7 != 0 || $8 != 0) moved = 1; h = $9; rows++ }
    END { exit !(rows > 60 && !moved && h > 30 && h < 70) }' "$work/aim.csv" ||
    fail "a held g did not aim the sled at rest: $(tail -2 "$work/aim.csv")"
start_program "$work/scene" snowsled_aimed --ride --replay "$work/aim.keys" --trace "$work/aim_replay.csv"
wait_for "posZ:" 10
sleep 0.3
stop_program
cmp "$work/aim.csv" "$work/aim_replay.csv" || fail "the replayed aim's trace differs from the recorded one's"

# --- refusals, each in one line ------------------------------------------------
refused() {
    local what=$1 expected=$2 status=0
    shift 2
    (cd "$work/scene" && exec "$program" "$@") >"$work/out.txt" 2>"$work/err.txt" || status=$?
    [ "$status" = 2 ] || fail "$what: status $status"
    [ ! -s "$work/out.txt" ] || fail "$what: the program started: $(cat "$work/out.txt")"
    [ "$(wc -l <"$work/err.txt")" = 1 ] || fail "$what: not one line: $(cat "$work/err.txt")"
    grep -q "$expected" "$work/err.txt" || fail "$what: unexpected: $(cat "$work/err.txt")"
}
printf 'snowsled keys 1\n0 down y\n12 down q\n' >"$work/bad.keys"
refused "a damaged replay" "^Error: $work/bad.keys: line 3: not a ride key" --ride --replay "$work/bad.keys"
# As a recording killed while it wrote a line would leave it.
printf 'snowsled keys 1\n0 down y\n8 u' >"$work/cut.keys"
refused "a replay cut short" "^Error: $work/cut.keys: line 3: expected" --ride --replay "$work/cut.keys"
refused "a missing replay" "^Error: cannot read the key file $work/none.keys: No such file" \
    --ride --replay "$work/none.keys"
refused "an unwritable trace" "^Error: cannot write $work/no/such.csv: No such file or directory" \
    --ride --trace "$work/no/such.csv"
cp "$keys" "$work/copy.keys"
refused "a trace over the replay" "is named twice" --ride --replay "$work/copy.keys" \
    --trace "$work/copy.keys"
cmp "$keys" "$work/copy.keys" || fail "the replay file was overwritten"
refused "a trace without a ride" "^usage: " --trace "$work/t.csv"

# A faulty course: one line, and the ride goes on without a course.
printf 'gate 1 2 3\nfinish -9 -9 9 -9\n' >"$work/scene/course.map"
start_program "$work/scene" snowsled_free --ride --replay "$keys"
wait_for "posZ:" 60
stop_program
[ "$(count 'Error: course.map: line 1: expected')" = 1 ] || fail "the faulty course was not reported: $(cat "$work/out.txt")"
[ "$(count 'Finish')" = 0 ] || fail "a free ride finished: $(cat "$work/out.txt")"

echo "PASS"
