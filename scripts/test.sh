#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with warnings as errors, runs all tests (C++, page, end-to-end),
# then the C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the concurrency tests under
# ThreadSanitizer, and the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
# The build folders share compiled objects through ccache, whatever folder each builds in.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
scripts/build.sh build -DVELMORA_WERROR=ON
# A test that fails is run once more before it counts as failed: the end-to-end tests share one machine's games,
# displays and timing with everything else the machine does.
(cd build && ctest --output-on-failure -j "$jobs" --repeat until-pass:2)

# Under the sanitizers only what the C++ tests run is built; the hundreds of launcher starts of the many-processes
# tests are left to the plain build.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON >/dev/null
cmake --build build-asan --target velmora_tests
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" \
  ctest --output-on-failure -j "$jobs" -LE 'e2e|page' -E 'ManyLauncherProcesses' --repeat until-pass:2)

# The tests of work done at once (threads and processes over one file, views during a slow probe) under
# ThreadSanitizer: only the C++ test program is built there, and only those tests run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON -DVELMORA_TSAN=ON >/dev/null
cmake --build build-tsan --target velmora_tests
tsan_tests='AtomicWrite.*:UpdateSettings.*:GetState.*:VersionProbe.View*:ClientSettingsSet.*'
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ./tests/velmora_tests --gtest_filter="$tsan_tests" --gtest_brief=1)

# Every parser of outside bytes, fuzzed for a bounded time.
scripts/fuzz.sh "${FUZZ_SECONDS:-10}"
