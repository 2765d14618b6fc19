#!/usr/bin/env bash
# The launcher as a newcomer sees it, on a fresh machine: the substitute community site on loopback, a substitute
# game installed in scratch data folders, and the launcher window pointed at both. Close the window to end it.
#
# Without a desktop (a server, a container), run it on a virtual display and look at it with a screenshot tool:
#   xvfb-run -a -s "-screen 0 1600x1000x24" scripts/demo.sh
# A white or black window on some graphics drivers: VELMORA_SOFTWARE_RENDERING=1 scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build

scratch=$(mktemp -d /tmp/velmora-demo.XXXXXX)
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$XDG_CONFIG_HOME/Vintagestory" "$scratch/Pictures/Vintagestory"
echo "XDG_PICTURES_DIR=\"$scratch/Pictures\"" > "$XDG_CONFIG_HOME/user-dirs.dirs"
VELMORA_BUILD=build tools/game/install-game.sh "$XDG_CONFIG_HOME/Vintagestory"
# A few screenshots as the game leaves them; their thumbnails are made when the Screenshots page asks for them.
tools/game/make-screenshots.sh "$scratch/Pictures/Vintagestory" 8

site_pid=""
stop_site() {
  if [ -n "$site_pid" ]; then
    kill "$site_pid" 2>/dev/null || true
    wait "$site_pid" 2>/dev/null || true
  fi
}
trap stop_site EXIT

if [ -x build/tools/site/velmora-site ]; then
  build/tools/site/velmora-site --port 0 --deployment-out "$scratch/deployment.json" >"$scratch/site.log" 2>&1 &
  site_pid=$!
  for _ in $(seq 100); do
    grep -q '^listening on' "$scratch/site.log" 2>/dev/null && break
    kill -0 "$site_pid" 2>/dev/null || { cat "$scratch/site.log" >&2; exit 1; }
    sleep 0.1
  done
  export VELMORA_DEPLOYMENT=$scratch/deployment.json
  echo "Substitute site: $(sed -n 's/^origin //p' "$scratch/site.log")"
else
  echo "No substitute site in this build: the launcher uses the built-in deployment." >&2
fi
echo "Demo data folders: $scratch"
build/velmora
