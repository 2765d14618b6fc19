#!/usr/bin/env bash
# Window benchmark: cold start to the first contentful paint and idle memory (PSS, RSS) of the launcher with its web
# processes, beside a minimal WebKitGTK window (the engine's floor) and Debian's headless Chromium opening the same
# index.html; 5 runs each, medians and ratios. Usage: bench/window_startup.sh [BUILD_FOLDER] (default build).
# Needs the packages chromium and chromium-driver besides the project's own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
for tool in chromium chromedriver WebKitWebDriver Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install chromium chromium-driver)" >&2; exit 1; }
done
[ -x "$build/velmora" ] || { echo "bench: build the launcher first ($build/velmora)" >&2; exit 1; }

mkdir -p "$build/bench"
# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra -o "$build/bench/minimal_window" bench/minimal_window.c $(pkg-config --cflags --libs webkit2gtk-4.1)

VELMORA_BINARY="$build/velmora" VELMORA_BUILD_DIR="$build" VELMORA_PAGES="$build/ui" \
  MINIMAL_WINDOW="$build/bench/minimal_window" node bench/window_startup.mjs
