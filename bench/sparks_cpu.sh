#!/usr/bin/env bash
# Sparks benchmark: the CPU of the open launcher window (its own process and its web processes, and the X server that
# shows it) with the sparks on — a player at the window on the home page and on a page with the blurred backdrop, then
# the window left alone — beside the same window with the sparks off (on the home page, and on the cosmetics page
# with its panel's animation), in the same run, under software rendering. Prints % of one core and the ratios.
# Usage: bench/sparks_cpu.sh [BUILD_FOLDER] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
for tool in WebKitWebDriver Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$build/velmora" ] || { echo "bench: build the launcher first ($build/velmora)" >&2; exit 1; }
VELMORA_BINARY="$build/velmora" VELMORA_BUILD_DIR="$build" node bench/sparks_cpu.mjs
