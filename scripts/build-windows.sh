#!/usr/bin/env bash
# Builds the backend for 64-bit Windows with mingw-w64 into FOLDER: the third-party libraries first (once, cached
# by scripts/windows-deps.sh), then FOLDER/velmora.exe, the substitute game as a Windows program and the C++ test
# program. The game's library files (plain data) come from the native build in NATIVE_BUILD (default: build).
# Extra arguments go to cmake's configure step.
#   [NATIVE_BUILD=build] scripts/build-windows.sh FOLDER [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: scripts/build-windows.sh FOLDER [cmake options...]" >&2
  exit 2
fi
folder=$1
shift
deps=$(scripts/windows-deps.sh)
# CMake keeps the library paths it found: another library folder (a new key) needs a fresh configure.
if [ "$(cat "$folder/windows-deps-folder" 2>/dev/null)" != "$deps" ]; then
  rm -f "$folder/CMakeCache.txt"
fi
cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" -DVELMORA_WINDOWS_DEPS="$deps" \
  -DVELMORA_NATIVE_BUILD="$(cd "${NATIVE_BUILD:-build}" && pwd)" "$@" >/dev/null
echo "$deps" >"$folder/windows-deps-folder"
cmake --build "$folder" ${VELMORA_WINDOWS_TARGETS:+--target $VELMORA_WINDOWS_TARGETS}
