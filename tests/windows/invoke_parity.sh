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
  ProgramFiles= VELMORA_DEPLOYMENT="$scratch/deployment.json")
user_folder=$(ls -d "$WINEPREFIX"/drive_c/users/*/ | grep -v /Public/ | head -n 1)
roaming="$user_folder/AppData/Roaming" local_data="$user_folder/AppData/Local"
rm -rf "$roaming/Velmora" "$roaming/VintagestoryData" "$local_data/Velmora" "$user_folder/Pictures/Vintagestory"
windows_user=$(basename "$user_folder")

# Names that are not ASCII wherever a name reaches the system: a screenshot in each system's pictures folder (the
# same bytes and time) and a player's mod to add.
mkdir -p "$scratch/fixtures" "$scratch/linux/pictures/Vintagestory" "$user_folder/Pictures/Vintagestory" \
  "$scratch/linux/config"
echo "XDG_PICTURES_DIR=\"$scratch/linux/pictures\"" >"$scratch/linux/config/user-dirs.dirs"
python3 - "$scratch/fixtures" <<'PY'
import struct, sys, zipfile, zlib
folder = sys.argv[1]
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + bytes(v for x in range(64) for v in (x * 4 % 256, y * 5 % 256, 90)) for y in range(48))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 48, 8, 2, 0, 0, 0)) + \
    chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
open(folder + "/Закат_над_рекой.png", "wb").write(png)
with zipfile.ZipFile(folder + "/Кузница_2.0.zip", "w") as mod:
    mod.writestr("modinfo.json", '{"modid": "kuznica", "name": "Кузница", "version": "2.0.0", "side": "Client", '
                                 '"requiredOnServer": false}')
PY
touch -d '2026-01-02 03:04:05' "$scratch/fixtures/Закат_над_рекой.png"
cp -p "$scratch/fixtures/Закат_над_рекой.png" "$scratch/linux/pictures/Vintagestory/"
cp -p "$scratch/fixtures/Закат_над_рекой.png" "$user_folder/Pictures/Vintagestory/"

origin=$(sed -n 's/^origin //p' "$scratch/site.out")
# site ENDPOINT [KEY=VALUE...]: a control call to the substitute site between cases (a fault, a newer Drive file).
site_control() {
  python3 - "$origin" "$@" <<'PY'
import sys, urllib.parse, urllib.request
origin, endpoint, *pairs = sys.argv[1:]
query = urllib.parse.urlencode([tuple(pair.split("=", 1)) for pair in pairs])
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
opener.open(f"{origin}/__control/{endpoint}?{query}", timeout=10).read()
PY
}

status=0
number=0
while IFS= read -r line; do
  case "$line" in '#'* | '') continue ;; esac
  if [[ $line == "site "* ]]; then
    read -r -a words <<<"${line#site }"
    site_control "${words[@]}"
    continue
  fi
  number=$((number + 1))
  read -r -a words <<<"$line"
  linux_words=("${words[@]//@GAME@/$linux/tools/game-folder}")
  linux_words=("${linux_words[@]//@FIXTURES@/$scratch/fixtures}")
  windows_words=("${words[@]//@GAME@/$(winpath "$windows/tools/game-folder")}")
  windows_words=("${windows_words[@]//@FIXTURES@/$(winpath "$scratch/fixtures")}")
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
    echo "same: $line → $(python3 -c 'import sys; print(open(sys.argv[1], encoding="utf-8").read()[:100])' \
      "$scratch/$number.linux" | tr '\n' ' ')"
  else
    echo "DIFFERENT: $line"
    diff "$scratch/$number.linux" "$scratch/$number.windows" || true
    status=1
  fi
done <"$here/invoke_cases.txt"
exit $status
