#!/usr/bin/env bash
# make_support_report (velmora invoke) against `zip -r` of the same files, for a profile with a 200 MB game log and
# 300 mods of 100 KiB: wall time and peak resident memory of each, and the archive sizes.
# Usage: bench/support_report.sh [BUILD_FOLDER] [SCRATCH_FOLDER]
set -euo pipefail

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repository_root/build}"
scratch="${2:-${TMPDIR:-/tmp}/velmora-bench-support-report}"
velmora="$build/velmora"
[[ -x "$velmora" ]] || { echo "$0: $velmora is missing; build the target velmora" >&2; exit 1; }
command -v zip >/dev/null || { echo "$0: needs zip (apt-get install zip)" >&2; exit 1; }

config="$scratch/config"
profile="$config/Velmora/profiles/main"
mkdir -p "$profile/Logs" "$profile/Mods" "$scratch/state" "$scratch/data" "$scratch/out"
if [[ ! -f "$profile/Logs/launcher-game-output.log" ]]; then
  seq 1 100000000 | sed 's/^/14.12.2026 06:40:12 [Notification] Loaded chunk column /' |
    head -c 200000000 >"$profile/Logs/launcher-game-output.log" || true  # head ends the pipe early
  seq 1 20000 | sed 's/^/14.12.2026 06:40:12 [Notification] Client event /' >"$profile/Logs/client-main.log"
  for i in $(seq 1 300); do head -c 102400 /dev/urandom >"$profile/Mods/mod-$i.zip"; done
  printf '{"managed": []}\n' >"$profile/mods-state.json"
  printf '{\n  "selectedServer": "main",\n  "serverPasswords": {"main": "bench"}\n}\n' >"$config/Velmora/settings.json"
fi
rm -f "$scratch"/out/*
printf 'XDG_DOWNLOAD_DIR="%s"\n' "$scratch/out" >"$config/user-dirs.dirs"

measure() {  # prints "seconds peak_kib" of the command
  /usr/bin/time -f "%e %M" -o "$scratch/time.txt" "$@" >/dev/null
  cat "$scratch/time.txt"
}

read -r report_s report_kib < <(XDG_CONFIG_HOME="$config" XDG_DATA_HOME="$scratch/data" XDG_STATE_HOME="$scratch/state" \
  VELMORA_DEPLOYMENT= ProgramFiles= measure "$velmora" invoke make_support_report)
report_file="$(ls "$scratch"/out/velmora-report-*.zip | tail -n 1)"
report_bytes="$(stat -c %s "$report_file")"
rm -f "$report_file"

read -r zip_s zip_kib < <(cd "$config/Velmora" && measure zip -r -q "$scratch/out/zip-r.zip" settings.json profiles/main)
zip_bytes="$(stat -c %s "$scratch/out/zip-r.zip")"

awk -v rs="$report_s" -v rk="$report_kib" -v rb="$report_bytes" -v zs="$zip_s" -v zk="$zip_kib" -v zb="$zip_bytes" 'BEGIN {
  printf "%-22s %9s %14s %14s\n", "", "time s", "peak RSS MiB", "archive MiB"
  printf "%-22s %9.2f %14.1f %14.2f\n", "make_support_report", rs, rk / 1024, rb / 1048576
  printf "%-22s %9.2f %14.1f %14.2f\n", "zip -r", zs, zk / 1024, zb / 1048576
  printf "ratios report/zip:     time %.3f, peak RSS %.2f, size %.3f\n", (zs > 0 ? rs / zs : 0), rk / zk, rb / zb
}'
