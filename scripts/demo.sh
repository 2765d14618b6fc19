#!/usr/bin/env bash
# The launcher as a newcomer sees it, on any machine: scratch data folders, a substitute game installed in them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build

scratch=$(mktemp -d /tmp/velmora-demo.XXXXXX)
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$XDG_CONFIG_HOME/Vintagestory"
VELMORA_BUILD=build tools/game/install-game.sh "$XDG_CONFIG_HOME/Vintagestory"
echo "Demo data folders: $scratch"
build/velmora invoke get_state
