#!/usr/bin/env bash
# Builds Snowsled and runs every test: the unit and GL tests (GL under Xvfb
# when there is no display), the end-to-end tests, the GL-free tests and the
# real program's end-to-end rides (keys, ride mode, and the ride as a game)
# again under AddressSanitizer and UndefinedBehaviorSanitizer, and every
# fuzz target briefly over its corpus. The benchmarks are built so that they
# keep compiling, not run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh fuzz

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSNOWSLED_TESTS=ON -DSNOWSLED_BENCH=ON -DSNOWSLED_TOOLS=ON >/dev/null
cmake --build build -j"$jobs"

run_gl() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}
run_gl ctest --test-dir build --output-on-failure -j1

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSNOWSLED_SANITIZE=address,undefined \
  -DSNOWSLED_BENCH=OFF >/dev/null
cmake --build build-asan --target unit_tests snowsled snowscene -j"$jobs"
ctest --test-dir build-asan -L unit --output-on-failure -j"$jobs"
# Mesa keeps its allocations until exit, so leaks are not counted there.
ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 bash tests/e2e/ride_test.sh build-asan
ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 bash tests/e2e/ride_mode_test.sh build-asan
ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 bash tests/e2e/ride_game_test.sh build-asan

fuzz/run.sh 30
