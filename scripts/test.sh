#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with warnings as errors, runs all tests (C++, page, end-to-end),
# then the Windows build's tests under Wine, the C++ tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer, and the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
# The build folders share compiled objects through ccache, whatever folder each builds in.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Every test runs in namespaces of its own (tests/run_isolated.sh): configuring fails where that cannot be.
isolation=-DVELMORA_REQUIRE_TEST_ISOLATION=ON
scripts/build.sh build -DVELMORA_WERROR=ON "$isolation"

# A test that fails is run once more before it counts as failed: the end-to-end tests share one machine's timing with
# everything else it does. Which tests needed that second run is printed at the end.
second_runs=()
run_ctest() {
  local folder=$1
  shift
  (cd "$folder" && ctest --output-on-failure "$@") && return 0
  local failed
  failed=$(cut -d: -f2 "$folder/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
  echo "== $folder: running once more: $failed"
  (cd "$folder" && ctest --output-on-failure --rerun-failed "$@") || return 1
  second_runs+=("$folder: $failed")
}
run_ctest build -j "$jobs"

# The backend built for 64-bit Windows: its C++ tests under Wine, then the same command-line cases with the Linux
# program and with velmora.exe compared answer by answer. Both run in the tests' namespaces.
scripts/build-windows.sh build-windows -DVELMORA_WERROR=ON
tests/run_isolated.sh tests/windows/run_tests.sh build-windows
tests/run_isolated.sh tests/windows/invoke_parity.sh build build-windows

# Under the sanitizers only what the C++ tests run is built; the hundreds of launcher starts of the many-processes
# tests are left to the plain build.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON "$isolation" >/dev/null
cmake --build build-asan --target velmora_tests velmora_opener_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  run_ctest build-asan -j "$jobs" -LE 'e2e|page|packaging' -E 'ManyLauncherProcesses'

# The tests of work done at once (threads and processes over one file, views during a slow probe) under
# ThreadSanitizer: only the C++ test program is built there, and only those tests run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_WERROR=ON -DVELMORA_TSAN=ON "$isolation" >/dev/null
cmake --build build-tsan --target velmora_tests
tsan_tests='AtomicWrite.*:UpdateSettings.*:GetState.*:VersionProbe.View*:ClientSettingsSet.*'
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  tests/run_isolated.sh build-tsan/tests/velmora_tests --gtest_filter="$tsan_tests" --gtest_brief=1

# Every parser of outside bytes, fuzzed for a bounded time.
scripts/fuzz.sh "${FUZZ_SECONDS:-10}"

if ((${#second_runs[@]})); then
  echo "== Passed only on their second run:"
  printf '   %s\n' "${second_runs[@]}"
else
  echo "== Every test passed on its first run."
fi
