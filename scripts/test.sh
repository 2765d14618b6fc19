#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with warnings as errors, runs all tests (C++, page, end-to-end),
# then the C++ tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
scripts/build.sh build -DVELMORA_WERROR=ON
(cd build && ctest --output-on-failure -j "$jobs")

scripts/build.sh build-asan -DVELMORA_WERROR=ON -DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" -LE 'e2e|page')

# Every parser of outside bytes, fuzzed for a bounded time.
scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
