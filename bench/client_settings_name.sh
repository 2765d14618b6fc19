#!/usr/bin/env bash
# The client settings file name decision against grep -c over the same 10 MiB library files with the same
# UTF-16LE pattern, in the same run. Prints milliseconds per call and grep's time divided by ours.
# Usage: bench/client_settings_name.sh [BUILD_FOLDER]   (default: build in the repository root)
set -euo pipefail

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repository_root/build}"
bench="$build/bench/bench_client_settings_name"
[[ -x "$bench" ]] || { echo "$0: $bench is missing; build the target bench_client_settings_name" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

"$bench" "$scratch" --benchmark_min_time=1 --benchmark_format=csv >"$scratch/ours.csv" 2>"$scratch/ours.log" ||
  { cat "$scratch/ours.log" >&2; exit 1; }

# Milliseconds per call of one benchmark, from Google Benchmark's CSV (name,iterations,real_time,cpu_time,time_unit,...).
ours_ms() {
  awk -F, -v name="\"NameDecision/$1\"" '$1 == name {
    factor = ($5 == "\"ns\"" || $5 == "ns") ? 1e-6 : ($5 == "\"us\"" || $5 == "us") ? 1e-3 : ($5 == "\"s\"" || $5 == "s") ? 1e3 : 1
    printf "%.3f", $3 * factor }' "$scratch/ours.csv"
}

# Milliseconds per run of grep -c over one file: the fastest of five batches of 20 runs, as for a benchmark.
grep_ms() {
  local file="$1" best=""
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s%N)
    for _ in $(seq 20); do grep -c -a -F -f "$scratch/pattern.bin" "$file" >/dev/null || true; done
    end=$(date +%s%N)
    local ms=$(( (end - start) / 20 ))
    if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e6 }'
}

printf '%-10s %12s %12s %10s %s\n' "library" "ours (ms)" "grep (ms)" "grep/ours" "grep -c"
for variant in near_end absent; do
  file="$scratch/${variant/_/-}/VintagestoryLib.dll"
  ours="$(ours_ms "$variant")"
  [[ -n "$ours" ]] || { echo "$0: no result for $variant" >&2; cat "$scratch/ours.csv" >&2; exit 1; }
  count="$(grep -c -a -F -f "$scratch/pattern.bin" "$file" || true)"
  theirs="$(grep_ms "$file")"
  ratio="$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.2f", a / b }')"
  printf '%-10s %12s %12s %10s %s\n' "$variant" "$ours" "$theirs" "$ratio" "$count"
done
