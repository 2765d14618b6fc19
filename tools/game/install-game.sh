#!/usr/bin/env bash
# Makes DEST a game folder from the built substitute game.
# Usage: install-game.sh DEST [--plain-lib]
#   --plain-lib  install the library without the UTF-16 "fplayclientsettings.json" text, so the
#                launcher picks "clientsettings.json"
# The built files are taken from $VELMORA_BUILD/tools/game (default: build in the repository root).
set -euo pipefail

usage() { echo "usage: $0 DEST [--plain-lib]" >&2; exit 2; }

dest=""
library="VintagestoryLib.dll"
for argument in "$@"; do
  case "$argument" in
    --plain-lib) library="VintagestoryLib-plain.dll" ;;
    -*) usage ;;
    *) [[ -z "$dest" ]] || usage; dest="$argument" ;;
  esac
done
[[ -n "$dest" ]] || usage

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VELMORA_BUILD:-$repository_root/build}"
source_folder="$build/tools/game"

for file in Vintagestory.exe VintagestoryAPI.dll "$library"; do
  if [[ ! -f "$source_folder/$file" ]]; then
    echo "$0: $source_folder/$file is missing; build the game-folder target first" >&2
    exit 1
  fi
done

mkdir -p "$dest"
# Copy beside the target and rename over it, so a game still running from DEST is not disturbed.
install_file() {
  cp "$source_folder/$1" "$dest/.$2.installing"
  mv -f "$dest/.$2.installing" "$dest/$2"
}
install_file Vintagestory.exe Vintagestory.exe
install_file VintagestoryAPI.dll VintagestoryAPI.dll
install_file "$library" VintagestoryLib.dll
chmod +x "$dest/Vintagestory.exe"
