#!/usr/bin/env bash
# Builds Snowsled and runs every test: the unit and GL tests (GL under Xvfb
# when there is no display), the header, consumer and end-to-end tests, the
# Debian packages (lintian, and installed and removed with apt, as root),
# the GL-free tests and the real program's end-to-end rides (keys, ride mode,
# and the ride as a game) again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the model reader's and the tree build's tests
# under ThreadSanitizer, and every
# fuzz target briefly over its corpus. The benchmarks are built so that they
# keep compiling, not run. The main build has the engine shared and the
# prefix /usr, as the packages have it; the sanitizer builds have it static.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh fuzz

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_SHARED_LIBS=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DSNOWSLED_TESTS=ON -DSNOWSLED_BENCH=ON -DSNOWSLED_TOOLS=ON >/dev/null
cmake --build build -j"$jobs"

run_gl() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}
run_gl ctest --test-dir build --output-on-failure -j1
if [ "$(id -u)" = 0 ]; then
  bash tests/packaging/debian_test.sh build
else
  echo "Not root: the Debian packages are not installed and removed (tests/packaging/debian_test.sh)."
fi

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSNOWSLED_SANITIZE=address,undefined \
  -DSNOWSLED_BENCH=OFF >/dev/null
cmake --build build-asan --target unit_tests snowsled snowscene -j"$jobs"
ctest --test-dir build-asan -L unit --output-on-failure -j"$jobs"
# Mesa keeps its allocations until exit, so leaks are not counted there.
ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 bash tests/e2e/ride_test.sh build-asan
ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 bash tests/e2e/ride_mode_test.sh build-asan
ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 bash tests/e2e/ride_game_test.sh build-asan

# ThreadSanitizer over the tests of the code that runs on two threads: the
# model reader, which scans and writes pieces of a file on a second thread,
# and the tree build, which shares a large tree's subtrees between two. Only
# the GL-free test program is built. A race fails the run. The 6.1-million
# triangle build is left to the other two runs (it alone would take some two
# minutes here); the build tests' model of 262,144 triangles takes the same
# shared path, pages given back included.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNOWSLED_SANITIZE=thread \
  -DSNOWSLED_BENCH=OFF -DSNOWSLED_TOOLS=OFF >/dev/null
cmake --build build-tsan --target unit_tests -j"$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -R '^(ModelFile|Model|TriangleReader|ScanStream|NumberScan|TreeShape|Division|TreeInvariants)\.' \
  -E 'SixMillion'

fuzz/run.sh 30
