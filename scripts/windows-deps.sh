#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build with mingw-w64 from Debian's own source packages (libsodium,
# libdeflate, libzip, curl with Schannel; GoogleTest from libgtest-dev's sources), static, into a folder keyed by
# their versions and this script, and prints that folder. A folder already complete for the same key is reused.
# Header-only libraries (nlohmann-json, RapidJSON, fmt) are copied from their Debian headers, zlib comes from
# libz-mingw-w64-dev.
#   scripts/windows-deps.sh            builds what is missing, prints the folder
# VELMORA_WINDOWS_DEPS_CACHE moves the cache (default /var/cache/velmora-windows-deps, else ~/.cache/...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=x86_64-w64-mingw32
cc=$host-gcc-posix
cxx=$host-g++-posix
jobs=${VELMORA_JOBS:-2}

log() { echo "windows-deps: $*" >&2; }
as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# apt-get source needs deb-src lines; they are added once, beside the machine's own sources.
ensure_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then return; fi
  log "adding deb-src sources"
  as_root tee /etc/apt/sources.list.d/velmora-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  as_root apt-get update -qq
}

# The version of a source package apt would fetch: the one of its development package on this machine.
source_version() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || apt-cache show --no-all-versions "$1" | sed -n 's/^Version: //p'; }

sources=(libsodium:libsodium-dev libdeflate:libdeflate-dev libzip:libzip-dev curl:libcurl4-openssl-dev)
key_text=$({
  for s in "${sources[@]}"; do echo "${s%%:*} $(source_version "${s#*:}")"; done
  echo "zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
  echo "gtest $(dpkg-query -W -f='${Version}' libgtest-dev)"
  echo "fmt $(dpkg-query -W -f='${Version}' libfmt-dev) json $(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
  echo "rapidjson $(dpkg-query -W -f='${Version}' rapidjson-dev)"
  echo "compiler $($cxx -dumpversion)"
  # Raised whenever the way the libraries are built below changes.
  echo "recipe 2"
})
key=$(echo "$key_text" | sha256sum | cut -c1-16)

cache=${VELMORA_WINDOWS_DEPS_CACHE:-/var/cache/velmora-windows-deps}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  if [ -z "${VELMORA_WINDOWS_DEPS_CACHE:-}" ] && as_root mkdir -p "$cache" 2>/dev/null &&
     as_root chown "$(id -u):$(id -g)" "$cache" 2>/dev/null; then :; else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/velmora-windows-deps
    mkdir -p "$cache"
  fi
fi
prefix=$cache/$key
if [ -f "$prefix/complete" ]; then echo "$prefix"; exit 0; fi

# One builder at a time per key; a second waits and then reuses the first's folder.
exec 9>"$cache/$key.lock"
flock 9
if [ -f "$prefix/complete" ]; then echo "$prefix"; exit 0; fi

start=$(date +%s)
# Sources are unpacked and built in a scratch folder; the libraries go into a staging folder that keeps what was
# finished when a later step fails, so a second run continues there.
work=$(mktemp -d "$cache/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$cache/$key.partial
mkdir -p "$stage/include" "$stage/lib/pkgconfig"
ensure_deb_src
done_step() { [ -f "$stage/.done-$1" ]; }
mark_done() { touch "$stage/.done-$1"; }
log "building into $prefix"

fetch() {  # fetch SOURCE: unpacks Debian's source (patches applied) and prints its folder
  (cd "$work" && apt-get source -qq "$1" >/dev/null 2>&1) || { log "apt-get source $1 failed"; exit 1; }
  find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1
}

cmake_cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/toolchain-mingw64.cmake"
  -DCMAKE_INSTALL_PREFIX="$stage" -DCMAKE_PREFIX_PATH="$stage" -DBUILD_SHARED_LIBS=OFF
  -DCMAKE_POLICY_DEFAULT_CMP0074=NEW)

pc() {  # pc NAME VERSION CFLAGS LIBS
  cat >"$stage/lib/pkgconfig/$1.pc" <<PC
prefix=$prefix
Name: $1
Description: $1 for Windows (static)
Version: $2
Cflags: -I\${prefix}/include $3
Libs: -L\${prefix}/lib $4
PC
}

# zlib: Debian's mingw-w64 build.
cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$stage/include/"
cp /usr/$host/lib/libz.a "$stage/lib/"

if ! done_step libsodium; then
  log "libsodium"
  src=$(fetch libsodium)
  (cd "$src" && autoreconf -fi >/dev/null 2>&1 &&
     CC=$cc AR=$host-ar RANLIB=$host-ranlib ./configure -q --host=$host --prefix="$stage" --disable-shared \
       --enable-static --disable-ssp >/dev/null 2>&1 &&
     make -s -j"$jobs" >/dev/null 2>&1 && make -s install >/dev/null)
  mark_done libsodium
fi

if ! done_step libdeflate; then
  log "libdeflate"
  src=$(fetch libdeflate)
  # For a Windows target its Makefile names the static library libdeflatestatic.lib.
  (cd "$src" && make -s -j"$jobs" CC=$cc AR=$host-ar libdeflatestatic.lib >/dev/null)
  cp "$src/libdeflatestatic.lib" "$stage/lib/libdeflate.a" && cp "$src/libdeflate.h" "$stage/include/"
  mark_done libdeflate
fi

if ! done_step libzip; then
log "libzip"
src=$(fetch libzip)
cmake -S "$src" -B "$work/libzip-build" "${cmake_cross[@]}" -DZLIB_ROOT="$stage" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >/dev/null
cmake --build "$work/libzip-build" -j "$jobs" >/dev/null && cmake --install "$work/libzip-build" >/dev/null
mark_done libzip
fi

if ! done_step curl; then
log "curl (Schannel)"
src=$(fetch curl)
cmake -S "$src" -B "$work/curl-build" "${cmake_cross[@]}" -DZLIB_ROOT="$stage" -DCURL_USE_SCHANNEL=ON \
  -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DBUILD_CURL_EXE=OFF \
  -DBUILD_TESTING=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_UNIX_SOCKETS=OFF -DENABLE_MANUAL=OFF >/dev/null
cmake --build "$work/curl-build" -j "$jobs" >/dev/null && cmake --install "$work/curl-build" >/dev/null
rm -rf "$stage/lib/cmake"
mark_done curl
fi

if ! done_step googletest; then
  log "googletest"
  cmake -S /usr/src/googletest -B "$work/gtest-build" "${cmake_cross[@]}" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$work/gtest-build" -j "$jobs" >/dev/null && cmake --install "$work/gtest-build" >/dev/null
  mark_done googletest
fi

# The libraries' own pkg-config files describe shared builds; these name what a static link needs.
rm -f "$stage"/lib/pkgconfig/*.pc
pc zlib "$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)" "" "-lz"
pc libsodium "$(source_version libsodium-dev)" "-DSODIUM_STATIC" "-lsodium -ladvapi32"
pc libdeflate "$(source_version libdeflate-dev)" "" "-ldeflate"
pc libzip "$(source_version libzip-dev)" "-DZIP_STATIC" "-lzip -lz -ladvapi32 -lbcrypt"
pc libcurl "$(source_version libcurl4-openssl-dev)" "-DCURL_STATICLIB" \
  "-lcurl -lz -lws2_32 -lcrypt32 -lsecur32 -lbcrypt -ladvapi32 -liphlpapi"

# Header-only libraries, as Debian ships them.
cp -r /usr/include/nlohmann /usr/include/rapidjson /usr/include/fmt "$stage/include/"

echo "$key_text" >"$stage/versions"
echo "$(( $(date +%s) - start ))" >>"$stage/build-seconds"
rm -f "$stage"/.done-*
touch "$stage/complete"
rm -rf "$prefix"
mv "$stage" "$prefix"
log "built in $(awk '{s += $1} END {print s}' "$prefix/build-seconds") s"
echo "$prefix"
