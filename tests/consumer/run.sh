#!/usr/bin/env bash
# Builds the consumer program (this folder) against the engine as its users
# get it, runs it, and checks that it needs neither GL nor X11:
#   run.sh prefix BUILD_DIR  installs BUILD_DIR into a temporary prefix and
#                            builds against it twice: find_package, pkg-config
#   run.sh system            the same against the installed Debian packages
#   run.sh subproject        the project's source tree as a subproject, which
#                            must need neither GL nor the tests' libraries
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=${1:?usage: run.sh prefix BUILD_DIR | system | subproject}
work=$(mktemp -d /tmp/snowsled_consumer.XXXXXX)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a built consumer in a folder of its own and looks at what it links.
check_consumer() {
    local program=$1 how=$2
    mkdir -p "$work/run-$how"
    "$program" "$work/run-$how" >"$work/run-$how.log" 2>&1 ||
        fail "the consumer built with $how failed: $(cat "$work/run-$how.log")"
    grep -q '^0 failed$' "$work/run-$how.log" || fail "the consumer ($how) checked nothing"
    ldd "$program" >"$work/ldd-$how.txt"
    if grep -Ei 'lib(GL|GLU|GLX|OpenGL|EGL|glut|X11|xcb)[.-]' "$work/ldd-$how.txt"; then
        fail "the consumer built with $how links GL or X11"
    fi
    echo "consumer ($how): $(grep -c '^ok:' "$work/run-$how.log") checks passed, no GL or X11 in ldd"
}

# Configures and builds the consumer with CMake, with the words given.
build_with_cmake() {
    local how=$1
    shift
    cmake -S "$here" -B "$work/$how" -DCMAKE_BUILD_TYPE=Release "$@" >"$work/$how.log" 2>&1 ||
        fail "configuring the consumer ($how) failed: $(cat "$work/$how.log")"
    cmake --build "$work/$how" -j"$jobs" >"$work/$how-build.log" 2>&1 ||
        fail "building the consumer ($how) failed: $(cat "$work/$how-build.log")"
}

# find_package(Snowsled 1.0 REQUIRED); the package must come from $1.
build_with_find_package() {
    local from=$1 found
    shift
    build_with_cmake find_package "$@"
    found=$(sed -n 's/^Snowsled_DIR:PATH=//p' "$work/find_package/CMakeCache.txt")
    [ "$(realpath "$found")" = "$(realpath "$from")" ] ||
        fail "find_package found Snowsled in $found, not in $from"
    check_consumer "$work/find_package/consumer" find_package
}

# pkg-config --cflags --libs snowsled; the .pc must point into $1.
build_with_pkg_config() {
    local prefix=$1 how=${2:-pkg-config} cflags libs libdir
    cflags=$(pkg-config --cflags snowsled) || fail "pkg-config does not know snowsled"
    libs=$(pkg-config --libs snowsled)
    libdir=$(pkg-config --variable=libdir snowsled)
    [ "$(realpath "$(pkg-config --variable=prefix snowsled)")" = "$(realpath "$prefix")" ] ||
        fail "snowsled.pc names the prefix $(pkg-config --variable=prefix snowsled), not $prefix"
    # shellcheck disable=SC2086  # the flags are words
    g++ -std=c++17 -O2 $cflags "$here/consumer.cpp" "$here/umbrella.cpp" -o "$work/consumer-$how" \
        $libs -Wl,-rpath,"$libdir" 2>"$work/$how-build.log" ||
        fail "building the consumer with pkg-config failed: $(cat "$work/$how-build.log")"
    check_consumer "$work/consumer-$how" "$how"
}

case "$mode" in
prefix)
    build=$(cd "${2:?usage: run.sh prefix BUILD_DIR}" && pwd)
    prefix=$work/prefix
    cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
        fail "cmake --install failed: $(cat "$work/install.log")"
    config=$(dirname "$(find "$prefix" -name SnowsledConfig.cmake | head -1)")
    [ -f "$config/SnowsledConfig.cmake" ] || fail "no SnowsledConfig.cmake under the prefix"
    build_with_find_package "$config" -DCMAKE_PREFIX_PATH="$prefix"
    pc=$(dirname "$(find "$prefix" -name snowsled.pc | head -1)")
    PKG_CONFIG_PATH=$pc build_with_pkg_config "$prefix"
    # The prefix, moved elsewhere, still works: every path in it is relative.
    mv "$prefix" "$work/moved"
    PKG_CONFIG_PATH=${pc/$prefix/$work/moved} build_with_pkg_config "$work/moved" moved-prefix
    ;;
system)
    build_with_find_package "/usr/lib/$(gcc -print-multiarch)/cmake/Snowsled"
    PKG_CONFIG_PATH="" build_with_pkg_config /usr
    ;;
subproject)
    # Unoptimised: this builds the whole engine again.
    build_with_cmake subproject -DSNOWSLED_SOURCE_DIR="$root" -DCMAKE_BUILD_TYPE=Debug
    if grep -E '^(CGAL|OpenGL|OPENGL|GLUT|X11|embree|fcl|Eigen3|GTest|benchmark|assimp|PNG)_' \
        "$work/subproject/CMakeCache.txt"; then
        fail "as a subproject the engine looked for the libraries above"
    fi
    check_consumer "$work/subproject/consumer" subproject
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac
