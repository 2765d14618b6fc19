#!/usr/bin/env bash
# Site content benchmark in the real window, against the substitute site, with the script engine's JIT off (the
# launcher's default) and on, side by side: the news page through the sanitiser vs plain innerHTML, the wiki search
# over 500 pages while typing (redraws, longest frame), a 15 MB article built in slices vs innerHTML (time, longest
# task), and the window's PSS beside a minimal WebKitGTK window; then the wiki tree of a category chain 2000 deep
# while typing; and the content pipeline's goals (a 1.9 MB article against innerHTML, 14.5 MB of rules, a key over
# 50 000 wiki titles). Usage: bench/site_content.sh [BUILD_FOLDER] (default build). BENCH_RUNS, BENCH_ARTICLE_RUNS,
# BENCH_ROUNDS, BENCH_JIT (on or off: one setting alone).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
[ -x "$build/velmora" ] || { echo "bench: build the launcher first ($build/velmora)" >&2; exit 1; }
[ -x "$build/tools/site/velmora-site" ] || { echo "bench: build velmora-site first" >&2; exit 1; }

mkdir -p "$build/bench"
# shellcheck disable=SC2046
gcc -O2 -Wall -Wextra -o "$build/bench/minimal_window" bench/minimal_window.c $(pkg-config --cflags --libs webkit2gtk-4.1)

VELMORA_BINARY="$build/velmora" VELMORA_BUILD_DIR="$build" MINIMAL_WINDOW="$build/bench/minimal_window" \
  node bench/site_content.mjs
