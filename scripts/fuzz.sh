#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan + UBSan) and runs each for a bounded time from its seed corpus:
# scripts/fuzz.sh [SECONDS_PER_TARGET] (default 20). New inputs go to a scratch folder; the seeds stay as committed.
# A crash fails the run and leaves the input that caused it in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-20}}

CC=clang CXX=clang++ scripts/build.sh build-fuzz -DVELMORA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo

findings=build-fuzz/findings
mkdir -p "$findings"
passed=0
failed=0
for program in build-fuzz/fuzz/fuzz_*; do
  [ -x "$program" ] || continue
  name=${program##*/fuzz_}
  scratch=$(mktemp -d)
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
     "$program" "$scratch" "${seeds[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
       -artifact_prefix="$findings/$name-" -print_final_stats=0 >"$findings/$name.log" 2>&1; then
    echo "fuzz $name: $(grep -Eo 'Done [0-9]+ runs' "$findings/$name.log" | tail -1) in ${seconds}s"
    passed=$((passed + 1))
  else
    echo "fuzz $name: FAILED"; tail -n 40 "$findings/$name.log"
    failed=$((failed + 1))
  fi
  rm -rf "$scratch"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" = 0 ]
