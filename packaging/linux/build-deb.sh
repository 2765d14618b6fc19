#!/usr/bin/env bash
# Builds the launcher's .deb in its own build folder: for /usr, with the self-updater off (the system's package
# manager updates it). Prints the package's path.
#   packaging/linux/build-deb.sh FOLDER [extra cmake options]
set -euo pipefail
cd "$(dirname "$0")/../.."
folder=${1:?usage: packaging/linux/build-deb.sh FOLDER [extra cmake options]}
shift
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
  -DVELMORA_SELF_UPDATE=OFF -DVELMORA_LAUNCHER_ONLY=ON -DVELMORA_HARDENING=ON -DCMAKE_INSTALL_PREFIX=/usr "$@" >/dev/null
# The package holds only what `cmake --install` lays out, so only the launcher and its files are built. The build's
# output goes to the error stream: stdout carries only the package's path, and a compiler's error must be seen.
cmake --build "$folder" -j "${JOBS:-2}" --target velmora velmora_ui velmora_icons velmora_docs >&2
rm -f "$folder"/velmora_*.deb
(cd "$folder" && cpack -G DEB >/dev/null)
realpath "$folder"/velmora_*.deb
