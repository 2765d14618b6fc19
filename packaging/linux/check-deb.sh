#!/usr/bin/env bash
# Builds the .deb (in BUILD_FOLDER-deb: beside the update test's release tree, at the same depth, so that ccache
# serves one from the other) and holds it to what Debian and the desktops accept: lintian reports no error and no
# warning, and the desktop file and metainfo of the unpacked package pass their validators.
#   packaging/linux/check-deb.sh BUILD_FOLDER [extra cmake options]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:?usage: check-deb.sh BUILD_FOLDER [extra cmake options]}")
shift
id=online.velmora.launcher
started=$SECONDS
deb=$(packaging/linux/build-deb.sh "$build-deb" "$@")
echo "built $deb in $((SECONDS - started)) s"

lintian --fail-on error,warning --display-level ">=warning" "$deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
desktop-file-validate "$scratch/usr/share/applications/$id.desktop"
appstreamcli validate --no-net --pedantic --explain "$scratch/usr/share/metainfo/$id.metainfo.xml"
echo "lintian, desktop-file-validate and appstreamcli: nothing to report (in $((SECONDS - started)) s)"
