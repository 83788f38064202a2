#!/usr/bin/env bash
# The Debian packages as a user gets them, on this machine (root; CI runs it
# from test.sh): built by cpack from a build with a shared engine and the
# prefix /usr (scripts/package.sh makes one), checked by lintian, installed
# with apt, used, and removed again. Installed:
# - a program outside the project builds against the packages with
#   find_package and with pkg-config and runs, with no GL or X11 (ldd);
# - the desktop entry's command starts the program on the shipped scene
#   under Xvfb, where the sled moves on a key;
# - run where there is no scene, the program says where the shipped one is.
# Removing the packages leaves the machine's packages and files as they were.
# Usage: debian_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: debian_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/scripts/xvfb.sh"

require_tools cpack lintian apt-get dpkg-deb desktop-file-validate pkg-config Xvfb xdotool convert
[ "$(id -u)" = 0 ] || fail "installing the packages needs root"
[ -e "$build/libsnowsled.so.1" ] ||
    fail "$build has no shared engine: build it with scripts/package.sh"
start_run debian
# One run at a time on a machine: the packages are the system's.
exec 9>/var/lock/snowsled-debian-test.lock
flock -w 900 9 || fail "another run of this test holds the machine's packages"
packages=(snowsled libsnowsled1 libsnowsled-dev)
for package in "${packages[@]}"; do
    ! dpkg-query -W "$package" >/dev/null 2>&1 ||
        fail "$package is installed already; remove it first"
done

# --- build and lint -----------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=()
for package in "${packages[@]}"; do
    deb=$(ls "$work"/pkg/"${package}"_*.deb 2>/dev/null) || fail "cpack made no $package package"
    debs+=("$deb")
done
# Every error and warning fails, and so do overrides that are not used; an
# override of our own would have to say why. Informational tags are shown.
lintian -EvIL +pedantic --tag-display-limit 0 --fail-on error,warning "${debs[@]}" \
    >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt" >&2; fail "lintian found the above"; }
echo "lintian -EvIL +pedantic: no errors or warnings"
grep -v '^N:' "$work/lintian.txt" | grep -v 'root privileges' | sed 's/^/  /' || true
mkdir "$work/unpacked"
dpkg-deb -x "${debs[0]}" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/snowsled.desktop" ||
    fail "the desktop entry is not valid"

# --- install ------------------------------------------------------------------
installed() { dpkg-query -W -f '${Package}:${Architecture} ${Version}\n' | sort; }
installed >"$work/before.txt"
purge() {
    # The packages, and whatever apt brought in for them.
    local extra
    extra=$(comm -13 "$work/before.txt" <(installed) | cut -d' ' -f1 |
        grep -vE "^($(IFS='|'; echo "${packages[*]}")):" || true)
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 \
        "${packages[@]}" $extra >"$work/purge.log" 2>&1
}
keep_on_exit() {
    # A failure after the install still takes the packages away again.
    if dpkg-query -W snowsled >/dev/null 2>&1; then purge || true; fi
}
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$work/install.log" 2>&1 ||
    fail "apt could not install the packages: $(cat "$work/install.log")"
for package in "${packages[@]}"; do
    dpkg-query -L "$package" >>"$work/files.txt"
done
ldconfig -p | grep -q 'libsnowsled.so.1 ' || fail "the ldconfig trigger did not run"
echo "installed: $(comm -13 "$work/before.txt" <(installed) | cut -d' ' -f1 | tr '\n' ' ')"

# --- a program outside the project, on the packages ---------------------------
bash "$root/tests/consumer/run.sh" system

# --- the desktop entry's command, on the shipped scene --------------------------
entry=/usr/share/applications/snowsled.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
folder=$(sed -n 's/^Path=//p' "$entry")
[ -f "$folder/map_layout.map" ] || fail "the desktop entry's folder $folder holds no scene"
start_xvfb "$work" || fail "no X server"
# The entry's command as a desktop starts it: in its folder, by its words.
read -r -a command <<<"$exec_line"
(cd "$folder" && exec "${command[@]}") >"$work/out.txt" 2>"$work/err.txt" &
app_pid=$!
window=$(timeout 30 xdotool search --sync --name "^${command[0]}\$" | head -1) ||
    fail "the desktop entry's command opened no window: $(cat "$work/err.txt")"
wait_for_line '^adding sled and dummy sled$' "$work/out.txt" &&
    grep -q '^Adding terrain$' "$work/out.txt" && ! grep -q 'Could not read\|Error' "$work/out.txt" ||
    fail "the shipped scene did not load: $(cat "$work/out.txt")"
sleep 1  # the first frame
import -window "$window" "$work/start.png"
colours=$(convert "$work/start.png" -format '%k' info:)
[ "$colours" -gt 100 ] || fail "the window shows $colours colours: not the scene"
xdotool key --window "$window" y 2>/dev/null
wait_for_line '^posZ:' "$work/out.txt" || fail "no position after a key: $(cat "$work/out.txt")"
kill "$app_pid" && wait "$app_pid" 2>/dev/null || true
app_pid=""
echo "the desktop entry starts the program on the shipped scene ($colours colours, the sled moves)"

# --- no scene here: the program says where the shipped one is --------------------
mkdir "$work/empty"
(cd "$work/empty" && exec "${command[@]}") >"$work/out.txt" 2>"$work/err.txt" &
app_pid=$!
wait_for_line '^The default scene' "$work/out.txt" || true
kill "$app_pid" && wait "$app_pid" 2>/dev/null || true
app_pid=""
[ "$(cat "$work/out.txt")" = "Could not read layout map
The default scene is in $folder; run snowsled there." ] ||
    fail "without a scene the program printed: $(cat "$work/out.txt")"
echo "without a scene the program names $folder"

# --- remove -------------------------------------------------------------------
purge || fail "apt could not remove the packages: $(cat "$work/purge.log")"
diff "$work/before.txt" <(installed) >"$work/left.txt" ||
    fail "removing did not restore the installed packages: $(cat "$work/left.txt")"
while read -r path; do
    [ "$path" != "/." ] || continue
    # What is still there must be a folder of another package's (/usr,
    # /usr/share/doc) or one that holds other files.
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        dpkg-query -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ] ||
            fail "removing the packages left the empty folder $path"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "removing the packages left $path"
    fi
done <"$work/files.txt"
! ldconfig -p | grep -q 'libsnowsled.so' || fail "ldconfig still knows libsnowsled"
echo "PASS: installed and removed with apt, nothing left behind"
