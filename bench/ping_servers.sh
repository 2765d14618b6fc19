#!/usr/bin/env bash
# One full ping_servers pass (through the launcher's command-line mode) over 8 servers at addresses nothing
# answers, against the one 2-second ping wait it should stay close to and against the same 8 pings run one after
# another, in the same run. Prints milliseconds and the ratios.
# Usage: bench/ping_servers.sh [BUILD_FOLDER]   (default: build in the repository root)
set -euo pipefail

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repository_root/build}"
launcher="$build/velmora"
[[ -x "$launcher" ]] || { echo "$0: $launcher is missing; build the target velmora" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# 240.0.0.0/4 is reserved: no host answers there. Where the network says so at once, the pings end early.
hosts=(240.0.0.1 240.0.0.2 240.0.0.3 240.0.0.4 240.0.0.5 240.0.0.6 240.0.0.7 240.0.0.8)
servers=""
for i in "${!hosts[@]}"; do
  [[ -n "$servers" ]] && servers+=","
  servers+="{\"id\":\"s$i\",\"name\":\"s$i\",\"address\":\"${hosts[$i]}:42420\",\"listed\":false,\"restricted\":false}"
done
echo "{\"servers\":[$servers]}" >"$scratch/deployment.json"

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

start=$(now_ms)
answer="$(XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" ProgramFiles= \
  VELMORA_DEPLOYMENT="$scratch/deployment.json" "$launcher" invoke ping_servers)"
pass=$(( $(now_ms) - start ))

start=$(now_ms)
for host in "${hosts[@]}"; do ping -c 1 -W 2 -- "$host" >/dev/null 2>&1 || true; done
sequential=$(( $(now_ms) - start ))

echo "answer: $answer"
printf 'ping_servers pass over 8 servers: %d ms\n' "$pass"
printf 'the same 8 pings one after another: %d ms\n' "$sequential"
awk -v p="$pass" -v s="$sequential" 'BEGIN {
  printf "pass / one 2000 ms wait: %.2f (goal <= 1.2)\n", p / 2000
  printf "pass / sequential pings: %.2f\n", p / s
}'
