#!/bin/sh
# Makes the Wine prefix PREFIX once, quietly; later calls find it ready.
set -eu
prefix=$1
[ -f "$prefix/.velmora-ready" ] && exit 0
mkdir -p "$prefix"
WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1
WINEPREFIX="$prefix" wineserver -w
touch "$prefix/.velmora-ready"
