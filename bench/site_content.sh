#!/usr/bin/env bash
# Site content benchmark in the real window, against the substitute site: the news page with ten articles and a
# 200 KB article body rendered through the sanitiser, beside the same HTML set with plain innerHTML (fetch to
# painted, alternating runs, medians and the ratio); and the wiki tree of 500 pages filtered as the player types
# (the page's own "wiki-tree" measures). Usage: bench/site_content.sh [BUILD_FOLDER] (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
[ -x "$build/velmora" ] || { echo "bench: build the launcher first ($build/velmora)" >&2; exit 1; }
[ -x "$build/tools/site/velmora-site" ] || { echo "bench: build velmora-site first" >&2; exit 1; }
VELMORA_BINARY="$build/velmora" VELMORA_BUILD_DIR="$build" node bench/site_content.mjs
