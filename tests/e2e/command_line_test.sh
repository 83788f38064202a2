#!/usr/bin/env bash
# --help and --version of the three programs, with no display to open: each
# answers at once with status 0; --version prints the program's name and the
# project's version on one line. Every option --help lists is described in
# the program's man page.
# Usage: command_line_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: command_line_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
man=$here/../../docs/man
source "$here/../../scripts/xvfb.sh"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "the build names no project version"
work=$(mktemp -d /tmp/snowsled_command_line.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Runs a program without any display; sets status, and out and err files.
run_headless() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$@" >"$work/out" 2>"$work/err" || status=$?
}

for name in snowsled snowscene snowimport; do
    program=$build/$name
    [ -x "$program" ] || fail "no $program"

    run_headless "$program" --version
    [ "$status" = 0 ] || fail "$name --version: status $status, stderr: $(cat "$work/err")"
    [ "$(cat "$work/out")" = "$name $version" ] &&
        [ "$(wc -l <"$work/out")" = 1 ] || fail "$name --version printed: $(cat "$work/out")"
    [ ! -s "$work/err" ] || fail "$name --version wrote to stderr: $(cat "$work/err")"

    run_headless "$program" --help
    [ "$status" = 0 ] || fail "$name --help: status $status, stderr: $(cat "$work/err")"
    head -1 "$work/out" | grep -q "^usage: [^ ]*$name " || fail "$name --help: $(head -1 "$work/out")"
    [ ! -s "$work/err" ] || fail "$name --help wrote to stderr: $(cat "$work/err")"
    for option in $(grep -oE -- '--[a-z0-9][a-z0-9-]*' "$work/out" | sort -u); do
        # In roff every hyphen of an option is written \-.
        grep -qF -- "${option//-/\\-}" "$man/$name.6" ||
            fail "$name --help lists $option, which $man/$name.6 does not describe"
    done
    echo "$name: --version and --help without a display; the man page has every option"
done

# A wrong option is refused before any display is opened, too.
run_headless "$build/snowsled" --bogus
[ "$status" = 2 ] && grep -q '^usage: ' "$work/err" ||
    fail "snowsled --bogus without a display: status $status, stderr: $(cat "$work/err")"
echo "PASS"
