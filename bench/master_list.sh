#!/usr/bin/env bash
# The master server list decoder (streaming, three members kept per entry) on a list of 100 000 entries (about
# 30 MB), against Python's json.load and simdjson's whole-document parse of the same file, in the same run: the
# best of five runs each, milliseconds, the peak resident set growth, and the ratios ours / theirs.
# Usage: bench/master_list.sh [BUILD_FOLDER]   (default: build in the repository root)
set -euo pipefail

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repository_root/build}"
bench="$build/bench/bench_master_list"
[[ -x "$bench" ]] || { echo "$0: $bench is missing; build the target bench_master_list" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
list="$scratch/list.json"
"$bench" write "$list" 100000

# Best time of five runs of a command printing "ms KiB entries"; the KiB of that run.
best_of_five() {
  local best="" line
  for _ in 1 2 3 4 5; do
    line="$("$@")"
    if [[ -z "$best" ]] || awk -v a="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best="$line"; fi
  done
  echo "$best"
}

python_run() {
  python3 - "$list" <<'PY'
import json, resource, sys, time
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
with open(sys.argv[1], "rb") as f:
    data = json.load(f)["data"]
ms = (time.perf_counter() - start) * 1000
print(f"{ms:.1f} {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before} {len(data)}")
PY
}

ours="$(best_of_five "$bench" decode "$list")"
simd="$(best_of_five "$bench" simdjson "$list")"
python="$(best_of_five python_run)"

printf 'list: %s bytes, %s entries\n' "$(stat -c %s "$list")" "${ours##* }"
printf '%-22s %10s %14s\n' "decoder" "ms" "peak RSS +KiB"
for row in "ours (streaming):$ours" "python json.load:$python" "simdjson (whole):$simd"; do
  name="${row%%:*}"
  values=(${row#*:})
  printf '%-22s %10s %14s\n' "$name" "${values[0]}" "${values[1]}"
done
ours_ms="${ours%% *}"
awk -v o="$ours_ms" -v p="${python%% *}" -v s="${simd%% *}" -v kib="$(echo "$ours" | cut -d' ' -f2)" 'BEGIN {
  printf "ours / python json.load: %.2f (goal <= 1.0)\n", o / p
  printf "ours / simdjson:         %.2f (goal <= 3.0)\n", o / s
  printf "ours peak RSS growth:    %.1f MiB (goal <= 8)\n", kib / 1024
}'
