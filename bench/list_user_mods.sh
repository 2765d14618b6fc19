#!/usr/bin/env bash
# list_user_mods against `unzip -p` reading each modinfo.json once, over 300 real mod archives of 1-20 MB in the
# three scopes and the two server builds (about 3 GiB, made once and kept in the scratch folder between runs).
# Usage: bench/list_user_mods.sh [BUILD_FOLDER] [SCRATCH_FOLDER]
set -euo pipefail

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repository_root/build}"
scratch="${2:-${TMPDIR:-/tmp}/velmora-bench-user-mods}"
bench="$build/bench/bench_list_user_mods"
[[ -x "$bench" ]] || { echo "$0: $bench is missing; build the target bench_list_user_mods" >&2; exit 1; }
command -v unzip >/dev/null || { echo "$0: needs unzip (apt-get install unzip)" >&2; exit 1; }
mkdir -p "$scratch"
"$bench" "$scratch" "${MODS:-300}" "${MAX_MB:-20}"
