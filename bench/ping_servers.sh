#!/usr/bin/env bash
# One ping_servers pass over 8 silent servers, against the one 2-second ping wait it should stay close to and against
# the same 8 pings run one after another, in the same run: the best of three passes each, in milliseconds, and the
# ratios. The servers are loopback addresses in a network namespace of the benchmark's own where echo requests go
# unanswered (icmp_echo_ignore_all), so no packet leaves the machine and the figure does not depend on its network.
# Needs root for the namespace.
# Usage: bench/ping_servers.sh [BUILD_FOLDER]   (default: build in the repository root)
set -euo pipefail

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repository_root/build}"
bench="$build/bench/bench_ping_servers"
[[ -x "$bench" ]] || { echo "$0: $bench is missing; build the target bench_ping_servers" >&2; exit 1; }

if [[ "${VELMORA_PING_BENCH_ISOLATED:-}" != 1 ]]; then
  exec unshare --net -- env VELMORA_PING_BENCH_ISOLATED=1 bash -c \
    'ip link set lo up && echo 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all && exec "$0" "$@"' "$0" "$build"
fi

best_of_three() {
  local best=""
  for _ in 1 2 3; do
    local ms
    ms="$("$bench" "$1")"
    if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
  done
  echo "$best"
}

parallel="$(best_of_three parallel)"
sequential="$(best_of_three sequential)"
printf 'ping_servers pass over 8 servers: %d ms\n' "$parallel"
printf 'the same 8 pings one after another: %d ms\n' "$sequential"
awk -v p="$parallel" -v s="$sequential" 'BEGIN {
  printf "pass / one 2000 ms wait: %.2f (goal <= 1.2)\n", p / 2000
  printf "pass / sequential pings: %.2f\n", p / s
}'
