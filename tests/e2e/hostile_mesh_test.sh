#!/usr/bin/env bash
# A mesh reader that crashes, aborts, takes memory without end or never
# finishes, in both programs: the test builds snowimport_faults and
# snowscene_faults, whose reader does so for files named *.segv, *.abort,
# *.hog and *.spin (tests/tools/readerFaults.h). Each run must end with exit
# status 2 and one line naming the file and what happened, leave the
# destination as it was (an earlier model file, an earlier scene) with
# nothing beside it, and leave no process behind, also when the reader
# started one of its own first (*.brood.*). The programs that are installed
# must hold no such hook.
# Usage: hostile_mesh_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: hostile_mesh_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/xvfb.sh"

for program in snowimport_faults snowscene_faults snowimport snowscene; do
    [ -x "$build/$program" ] || fail "no $build/$program (a build with -DSNOWSLED_TESTS=ON)"
done
start_run hostile
cd "$work"

# A box, for the faults to stand in for and for the real programs to read.
cat >box.obj <<'OBJ'
v 1 2 3
v 5 2 3
v 5 4 3
v 1 4 3
v 1 2 9
v 5 2 9
v 5 4 9
v 1 4 9
f 1 4 3 2
f 5 6 7 8
f 1 2 6 5
f 4 8 7 3
f 1 5 8 4
f 2 3 7 6
OBJ

# Every process the reader noted in FILE.pids must be gone (a zombie is
# dead: it is waiting only for its reaper).
expect_no_process_left() {
    local pids=$1 pid state
    [ -s "$pids" ] || fail "$pids: the reader noted no processes"
    for pid in $(cat "$pids"); do
        state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null || true)
        [ -z "$state" ] || [ "$state" = Z ] || fail "process $pid was left behind ($state)"
    done
}

# kind, limits, the words the one line must hold after "PROGRAM: FILE: ".
cases=(
    "segv||the mesh reader crashed (signal 11)"
    "abort||the mesh reader aborted (signal 6)"
    "hog|--max-memory 64M|the mesh reader ran out of memory: it may take 64 MiB (--max-memory allows more)"
    "spin|--max-seconds 1|the mesh reader gave up after 1 s (--max-seconds allows more)"
    "brood.segv||the mesh reader crashed (signal 11)"
    "brood.spin|--max-seconds 1|the mesh reader gave up after 1 s (--max-seconds allows more)"
)

# --- snowimport: an earlier model file stays as it was ----------------------
mkdir import
"$build/snowimport" box.obj import/mine.mod >/dev/null
before=$(md5sum <import/mine.mod)
for entry in "${cases[@]}"; do
    IFS='|' read -r kind limits words <<<"$entry"
    cp box.obj "mesh.$kind"
    status=0
    # shellcheck disable=SC2086
    "$build/snowimport_faults" "mesh.$kind" import/mine.mod $limits >out.txt 2>err.txt || status=$?
    [ "$status" = 2 ] || fail "snowimport, $kind: exit status $status: $(cat err.txt)"
    [ "$(cat err.txt)" = "snowimport: mesh.$kind: $words" ] ||
        fail "snowimport, $kind: not the one line expected: $(cat err.txt)"
    [ ! -s out.txt ] || fail "snowimport, $kind: printed $(cat out.txt)"
    [ "$(md5sum <import/mine.mod)" = "$before" ] || fail "snowimport, $kind: the model file changed"
    [ "$(ls -A import)" = mine.mod ] || fail "snowimport, $kind: left $(ls -A import)"
    if [[ $kind == brood.* ]]; then expect_no_process_left "mesh.$kind.pids"; fi
done

# --- snowscene: an earlier scene stays as it was -----------------------------
"$build/snowscene" --out scene --trees 5 >/dev/null
scene_before=$(cd scene && md5sum ./*)
for entry in "${cases[@]}"; do
    IFS='|' read -r kind limits words <<<"$entry"
    rm -f "mesh.$kind.pids"
    for part in --terrain --sled --tree2; do
        status=0
        # shellcheck disable=SC2086
        "$build/snowscene_faults" --out scene --trees 5 --tree1 box.obj $part "mesh.$kind" \
            $limits >out.txt 2>err.txt || status=$?
        [ "$status" = 2 ] || fail "snowscene $part, $kind: exit status $status: $(cat err.txt)"
        [ "$(cat err.txt)" = "snowscene: mesh.$kind: $words" ] ||
            fail "snowscene $part, $kind: not the one line expected: $(cat err.txt)"
        [ ! -s out.txt ] || fail "snowscene $part, $kind: printed $(cat out.txt)"
        [ "$(cd scene && md5sum ./*)" = "$scene_before" ] ||
            fail "snowscene $part, $kind: the scene changed"
        [ "$(ls -A)" = "$(ls -A | grep -v '^\.scene\.new')" ] ||
            fail "snowscene $part, $kind: left $(ls -A | grep '^\.scene\.new')"
        if [[ $kind == brood.* ]]; then expect_no_process_left "mesh.$kind.pids"; fi
    done
done

# --- the installed programs hold no hook -------------------------------------
# The same files through the real programs: read for what they are (the
# library knows the box for OBJ by its text), with no process started.
for kind in segv brood.spin; do
    rm -f "mesh.$kind.pids"
    "$build/snowimport" "mesh.$kind" import/other.mod --max-seconds 5 >out.txt 2>err.txt ||
        fail "snowimport, $kind: the installed program did not read the box: $(cat err.txt)"
    grep -q "wrote 12 triangles" out.txt || fail "snowimport, $kind: $(cat out.txt)"
    "$build/snowscene" --out scene --sled "mesh.$kind" --max-seconds 5 >/dev/null 2>err.txt ||
        fail "snowscene, $kind: the installed program did not read the box: $(cat err.txt)"
    [ ! -e "mesh.$kind.pids" ] || fail "the installed programs started a process for mesh.$kind"
done
echo "PASS"
