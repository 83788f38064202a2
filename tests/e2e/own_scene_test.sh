#!/usr/bin/env bash
# The user's own scene, with the programs as a user installs them: the
# build packed into a .deb, its dependencies checked, the package unpacked,
# and the unpacked programs used to import meshes written here, build a
# scene on a PNG heightmap drawn here, and ride it under Xvfb. The sled must
# rest on the surface the image gives, and every tree must find the ground.
# Usage: own_scene_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: own_scene_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

source "$here/../../scripts/xvfb.sh"

require_tools cpack dpkg-deb dpkg-shlibdeps Xvfb xdotool convert assimp
start_run own

# --- install and package ------------------------------------------------------
programs=$(sed -n 's/^SNOWSLED_INSTALL_BINDIR:STRING=//p' "$build/CMakeCache.txt")
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for program in snowsled snowscene snowimport; do
    [ -x "$work/prefix/$programs/$program" ] || fail "cmake --install did not install $program"
done

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(ls "$work"/pkg/snowsled_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
needed=('libglut3.12|freeglut3' 'libglu1-mesa' 'libassimp5' 'libpng16-16')
# A shared engine comes in a package of its own.
library=$(ls "$work"/pkg/libsnowsled[0-9]*_*.deb 2>/dev/null || true)
[ -z "$library" ] || needed+=("$(dpkg-deb -f "$library" Package) \\(= $(dpkg-deb -f "$deb" Version)\\)")
for package in "${needed[@]}"; do
    echo "$depends" | grep -Eq "(^|[ ,|])($package)( |,|$)" ||
        fail "the package does not depend on $package: $depends"
done
dpkg-deb -x "$deb" "$work/root"
if [ -n "$library" ]; then
    dpkg-deb -x "$library" "$work/root"
    LD_LIBRARY_PATH=$(dirname "$(find "$work/root" -name 'libsnowsled.so.*' | head -1)")
    export LD_LIBRARY_PATH
fi
bin=$work/root/usr/$programs
for program in snowsled snowscene snowimport; do
    [ -x "$bin/$program" ] || fail "the package holds no $program"
done

# --- the user's files ---------------------------------------------------------
cd "$work"
# A 64 x 64 ramp of 16-bit samples rising towards +z (the bottom row), 1000
# a row from 7, written by ImageMagick (which declares a gamma of 1/2.2 in
# the file): with a relief of 10 over +-20 the surface is the plane
#   y = 10 * (7 + 1000 * row) / 65535, row = (z + 20) * 63 / 40.
# Eight bits would hold none of these levels.
{
    echo "P2 64 64 65535"
    for ((row = 0; row < 64; ++row)); do
        line=""
        for ((col = 0; col < 64; ++col)); do line+="$((7 + 1000 * row)) "; done
        echo "$line"
    done
} >ramp.pgm
convert ramp.pgm -depth 16 -define png:color-type=0 ramp.png
[ "$(identify -format '%wx%h %[depth]' ramp.png)" = "64x64 16" ] || fail "the heightmap is not 64x64 16-bit"

# The sled: a block 2 wide, 0.5 high and 4 long, written as OBJ far from the
# origin, exported to STL by assimp, imported for its role.
cat >block.obj <<'OBJ'
v 7 3 -9
v 9 3 -9
v 9 3.5 -9
v 7 3.5 -9
v 7 3 -5
v 9 3 -5
v 9 3.5 -5
v 7 3.5 -5
f 1 4 3 2
f 5 6 7 8
f 1 2 6 5
f 4 8 7 3
f 1 5 8 4
f 2 3 7 6
OBJ
assimp export block.obj block.stl -fstlb >/dev/null
"$bin/snowimport" block.stl sled.mod --role sled >/dev/null
# Trees: a square pyramid on a trunk-less base, as OBJ and as PLY.
cat >cone.obj <<'OBJ'
v -1 0 -1
v 1 0 -1
v 1 0 1
v -1 0 1
v 0 3 0
f 1 2 3 4
f 1 5 2
f 2 5 3
f 3 5 4
f 4 5 1
OBJ
assimp export cone.obj cone.ply -fply >/dev/null

# --- a failing build leaves the scene as it was ------------------------------
"$bin/snowscene" --out scene >/dev/null
before=$(cd scene && md5sum ./*)
status=0
"$bin/snowscene" --out scene --heightmap ramp.png --sled missing.stl 2>err.txt >/dev/null || status=$?
[ "$status" = 2 ] || fail "a missing sled file ended with status $status"
[ "$(wc -l <err.txt)" = 1 ] && grep -q "missing.stl: No such file" err.txt ||
    fail "a missing sled file is not one clear line: $(cat err.txt)"
[ "$(cd scene && md5sum ./*)" = "$before" ] || fail "a failed build changed the earlier scene"

# --- the scene ----------------------------------------------------------------
"$bin/snowscene" --out scene --size 20 --trees 30 --heightmap ramp.png --relief 10 \
    --sled sled.mod --tree1 cone.obj --tree2 cone.ply >/dev/null
# Every tree inside the terrain, 3 in from its edge.
awk 'NR > 2 && NF == 2 && ($1 < -17 || $1 > 17 || $2 < -17 || $2 > 17) { bad = 1 } END { exit bad }' \
    scene/map_layout.map || fail "a tree stands outside the terrain: $(cat scene/map_layout.map)"
# The trees' base lies 0.75 below their origin, the height at which the
# program stands an origin above the ground: their lowest corner is at
# y = -0.75 and their tip 3 above it.
for tree in pine fir; do
    awk 'NR == 1 { next } { for (i = 1; i <= NF; ++i) { n = (n + 1) % 6; if (n == 5) y[++k] = $i } }
         END { lo = y[1]; hi = y[1]; for (i in y) { if (y[i] < lo) lo = y[i]; if (y[i] > hi) hi = y[i] }
               if (lo + 0.75 > 1e-6 || lo + 0.75 < -1e-6 || hi - 2.25 > 1e-6 || hi - 2.25 < -1e-6) {
                   printf "%s reaches from y = %s to %s\n", FILENAME, lo, hi; exit 1 } }' \
        "scene/$tree.mod" || fail "the $tree does not stand with its base 0.75 below its origin"
done

start_xvfb "$work" || fail "no X server"
(cd scene && exec -a snowsled_own "$bin/snowsled") >out.txt 2>err.txt &
app_pid=$!
window=$(timeout 30 xdotool search --sync --name '^snowsled_own$' | head -1) ||
    fail "no window; stderr: $(cat err.txt)"
for _ in $(seq 100); do
    grep -q '^adding sled' out.txt && break
    sleep 0.1
done
xdotool key --window "$window" y 2>/dev/null
for _ in $(seq 100); do
    grep -q '^posZ:' out.txt && break
    sleep 0.1
done
grep -q '^posZ:' out.txt || fail "no position after a key: $(cat out.txt)"
# The loader names any tree whose ground it cannot find, and the placement
# a sled off the terrain: neither may appear.
! grep -q 'Error' out.txt || fail "the program reported: $(grep Error out.txt)"

# One step of 0.1 towards -z. The block's bottom centre rests on the plane
# at z = -0.1, tilted about X by atan(0.7 * (y(-2) - y(2)) / 2) with the
# block's ends 2 from its centre; its box centre is 0.25 above the bottom
# centre along the tilted vertical. Printed with 6 decimals and computed
# in float on coordinates below 20 (a few 1e-6 of rounding), the centre
# must agree within 1e-3, while the levels read through the file's gamma
# move it by over 1, cut to 8 bits by up to 0.02, and half a pixel's shift
# along the slope by 0.05.
x=$(sed -n 's/^posX: //p' out.txt)
y=$(sed -n 's/^posY: //p' out.txt)
z=$(sed -n 's/^posZ: //p' out.txt)
awk -v x="$x" -v y="$y" -v z="$z" 'BEGIN {
    slope = 10 * 1000 / 65535 * 63 / 40
    ground = 10 * 7 / 65535 + slope * (-0.1 + 20)
    tilt = atan2(0.7 * -4 * slope / 2, 1)
    ex = 0; ey = ground + 0.25 * cos(tilt); ez = -0.1 + 0.25 * sin(tilt)
    d = (x - ex)^2 + (y - ey)^2 + (z - ez)^2
    if (d > 1e-6) {
        printf "sled centre (%s, %s, %s), expected (%.6f, %.6f, %.6f)\n", x, y, z, ex, ey, ez
        exit 1
    }
}' || fail "the sled does not rest on the heightmap"
echo "PASS"
