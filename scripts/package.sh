#!/usr/bin/env bash
# Builds the Debian packages snowsled, libsnowsled1 and libsnowsled-dev: a
# build with the engine shared and the prefix /usr (so that the library goes
# to /usr/lib/<multiarch>), then cpack. Prints the packages' paths.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-deb)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}

"$root/scripts/deps.sh" package
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON \
    -DCMAKE_INSTALL_PREFIX=/usr -DSNOWSLED_TESTS=OFF -DSNOWSLED_BENCH=OFF -DSNOWSLED_TOOLS=ON \
    >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
(cd "$build" && cpack -G DEB -B "$build/packages" >"$build/cpack.log" 2>&1) ||
    { cat "$build/cpack.log" >&2; exit 1; }
ls "$build"/packages/*.deb
