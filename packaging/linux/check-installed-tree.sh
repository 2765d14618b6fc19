#!/usr/bin/env bash
# The tree `cmake --install` lays out, as a player unpacks it into a folder of its own: its desktop file and
# metainfo pass the desktop's validators, and `velmora --install-desktop-entry` puts a menu entry that runs this
# very program (by absolute path, spaces and all) into XDG_DATA_HOME, which --remove-desktop-entry takes away.
#   packaging/linux/check-installed-tree.sh BUILD_FOLDER
set -euo pipefail
build=$(realpath "${1:?usage: check-installed-tree.sh BUILD_FOLDER}")
id=online.velmora.launcher
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/opt dir/velmora"
cmake --install "$build" --prefix "$tree" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
desktop-file-validate "$tree/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic --explain "$tree/share/metainfo/$id.metainfo.xml"
[ -f "$tree/share/man/man1/velmora.1.gz" ] || fail "no manual page"
grep -q "^License: OFL-1.1" "$tree/share/doc/velmora/copyright" || fail "the fonts' licence is not in the copyright file"

data="$scratch/data"
XDG_DATA_HOME=$data "$tree/bin/velmora" --install-desktop-entry >"$scratch/written"
entry="$data/applications/$id.desktop"
desktop-file-validate "$entry"
grep -qxF "Exec=\"$tree/bin/velmora\"" "$entry" || fail "Exec does not name the program: $(grep ^Exec= "$entry")"
grep -qxF "TryExec=$tree/bin/velmora" "$entry" || fail "TryExec does not name the program"
for icon in 32x32/apps/$id.png 48x48/apps/$id.png 64x64/apps/$id.png 128x128/apps/$id.png 256x256/apps/$id.png \
            scalable/apps/$id.svg; do
  cmp -s "$tree/share/icons/hicolor/$icon" "$data/icons/hicolor/$icon" || fail "icon $icon not copied"
done
[ "$(wc -l <"$scratch/written")" = 7 ] || fail "the written files are not listed: $(cat "$scratch/written")"

touch "$data/applications/other.desktop"
XDG_DATA_HOME=$data "$tree/bin/velmora" --remove-desktop-entry >/dev/null
left=$(cd "$data" && find . -type f | sort)
[ "$left" = "./applications/other.desktop" ] || fail "removal left or took: $left"
echo "installed tree: validators clean, menu entry written and removed"
