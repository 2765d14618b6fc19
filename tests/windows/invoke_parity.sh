#!/usr/bin/env bash
# Runs the same `velmora invoke` cases (invoke_cases.txt) with the Linux program and with velmora.exe under Wine,
# both against one substitute site on loopback, and fails when their answers (standard output and exit status)
# differ once the data folders' and game folders' paths are replaced by names. Run it inside the tests' namespaces:
#   tests/run_isolated.sh tests/windows/invoke_parity.sh LINUX_BUILD WINDOWS_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
scratch=$(mktemp -d)
site_pid=""
cleanup() {
  [ -z "$site_pid" ] || kill "$site_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export WINEPREFIX="$windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$here/wine_prefix.sh" "$WINEPREFIX"
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

"$linux/tools/site/velmora-site" --port 0 --deployment-out "$scratch/deployment.json" >"$scratch/site.out" 2>&1 &
site_pid=$!
for _ in $(seq 100); do grep -q '^listening on' "$scratch/site.out" && break; sleep 0.1; done
grep -q '^listening on' "$scratch/site.out" || { cat "$scratch/site.out"; exit 1; }

# The Linux program's folders are scratch ones; Wine's are the prefix user's own, emptied first.
mkdir -p "$scratch/linux"
linux_env=(XDG_CONFIG_HOME="$scratch/linux/config" XDG_DATA_HOME="$scratch/linux/data" XDG_STATE_HOME="$scratch/linux/state"
  XDG_PICTURES_DIR="$scratch/linux/pictures" ProgramFiles= VELMORA_DEPLOYMENT="$scratch/deployment.json")
user_folder=$(ls -d "$WINEPREFIX"/drive_c/users/*/ | grep -v /Public/ | head -n 1)
roaming="$user_folder/AppData/Roaming" local_data="$user_folder/AppData/Local"
rm -rf "$roaming/Velmora" "$roaming/VintagestoryData" "$local_data/Velmora"
windows_user=$(basename "$user_folder")

status=0
number=0
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  number=$((number + 1))
  read -r -a words <<<"$line"
  linux_words=("${words[@]//@GAME@/$linux/tools/game-folder}")
  windows_words=("${words[@]//@GAME@/$(winpath "$windows/tools/game-folder")}")
  set +e
  env "${linux_env[@]}" "$linux/velmora" invoke "${linux_words[@]}" >"$scratch/$number.linux" 2>/dev/null
  echo "exit $?" >>"$scratch/$number.linux"
  VELMORA_DEPLOYMENT=$(winpath "$scratch/deployment.json") wine "$windows/velmora.exe" invoke "${windows_words[@]}" \
    >"$scratch/$number.windows" 2>/dev/null
  echo "exit $?" >>"$scratch/$number.windows"
  set -e
  python3 "$here/normalise_answer.py" "$scratch/$number.linux" linux "$scratch/linux" "$linux/tools/game-folder"
  python3 "$here/normalise_answer.py" "$scratch/$number.windows" windows "C:\\users\\$windows_user" \
    "$(winpath "$windows/tools/game-folder")"
  if cmp -s "$scratch/$number.linux" "$scratch/$number.windows"; then
    echo "same: $line"
  else
    echo "DIFFERENT: $line"
    diff "$scratch/$number.linux" "$scratch/$number.windows" || true
    status=1
  fi
done <"$here/invoke_cases.txt"
exit $status
