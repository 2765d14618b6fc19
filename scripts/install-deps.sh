#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on Debian 12. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git ccache clang libclang-rt-14-dev
  libfmt-dev nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  libglib2.0-dev libcurl4-openssl-dev libcpp-httplib-dev libssl-dev libzip-dev libdeflate-dev zlib1g-dev
  libvips-dev libvips-tools libsodium-dev minisign desktop-file-utils appstream rapidjson-dev libsimdjson-dev
  libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xauth openbox xdotool librsvg2-bin imagemagick gifsicle
  iputils-ping iproute2 util-linux procps unzip zip time x11-utils
  lintian flatpak-builder python3
  g++-mingw-w64-x86-64-posix wine64 libz-mingw-w64-dev dpkg-dev autoconf automake libtool
)
# Node.js may come from elsewhere on a developer machine; Debian's own is enough when there is none.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  run_as_root=()
  [ "$(id -u)" = 0 ] || run_as_root=(sudo)
  "${run_as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${run_as_root[@]}" apt-get install -y -qq "${missing[@]}"
fi

# Page-side packages (fonts, WebDriver client), pinned by the lock file.
if [ -f package.json ]; then
  if [ -f package-lock.json ]; then npm ci --no-audit --no-fund --loglevel=error; else npm install --no-audit --no-fund --loglevel=error; fi
fi
