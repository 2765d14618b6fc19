#!/usr/bin/env bash
# Builds a release of this tree and publishes it for the self-updater:
#   scripts/release.sh --key SECRET_KEY --base-url URL --out DIR [--version V] [--notes TEXT] [--build DIR] [--deb]
#                      [-- extra cmake options]
# DIR receives the update archive (a ZIP of the installed tree, the tree at its top), its minisign signature and
# latest.json, the manifest to serve at SITE/launcher/latest.json; URL is where DIR's files will be reachable.
# The notes default to the version's entry in packaging/linux/releases.json; DIR/screenshots/ holds the pictures
# the metainfo names, to publish at SITE/launcher/screenshots/. The key is a minisign secret key (minisign asks for
# its password, if it has one). With --deb a .deb is built as well, in its own build folder, for /usr and with the
# self-updater off: the system's package manager updates it.
set -euo pipefail
cd "$(dirname "$0")/.."

key="" base_url="" out="" version="" notes="" build="" deb=0
while (($#)); do
  case "$1" in
    --key) key=$2; shift 2 ;;
    --base-url) base_url=${2%/}; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --deb) deb=1; shift ;;
    --) shift; break ;;
    *) echo "release.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$key" ] || [ -z "$base_url" ] || [ -z "$out" ]; then
  echo "usage: scripts/release.sh --key SECRET_KEY --base-url URL --out DIR [--version V] [--notes TEXT] [--build DIR] [--deb]" >&2
  exit 2
fi
build=${build:-build-release}
version_option=()
[ -n "$version" ] && version_option=(-DVELMORA_VERSION="$version")

# The packages hold only what `cmake --install` lays out, so only the launcher and its files are built.
configure_and_build() {
  local folder=$1
  shift
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${version_option[@]}" "$@" >/dev/null
  cmake --build "$folder" -j "${JOBS:-2}" --target velmora velmora_ui velmora_icons velmora_docs
}

configure_and_build "$build" -DVELMORA_SELF_UPDATE=ON -DVELMORA_HARDENING=ON "$@"
version=$(grep -o '"[^"]*"' "$build/config/include/core/launcher_version.h" | tr -d '"')
(cd "$build" && cpack -G ZIP >/dev/null)
name="velmora-$version-linux-x86_64.zip"
mkdir -p "$out"
cp "$build/$name" "$out/$name"
# The self-updater swaps in only a tree holding exactly the files its install manifest lists, and no links.
python3 - "$out/$name" <<'PY'
import stat, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    entries = [info for info in archive.infolist() if not info.is_dir()]
    files = sorted(info.filename for info in entries if info.filename != "share/velmora/install-manifest")
    links = [info.filename for info in entries if stat.S_ISLNK(info.external_attr >> 16)]
    listed = sorted(archive.read("share/velmora/install-manifest").decode().split())
if links or files != listed:
    sys.exit(f"release.sh: the archive does not match its install manifest (links: {links}, "
             f"unlisted: {sorted(set(files) - set(listed))}, missing: {sorted(set(listed) - set(files))})")
PY
minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" -t "velmora $version linux-x86_64" >/dev/null

python3 - "$out" "$name" "$version" "$base_url" "$notes" <<'PY'
import base64, datetime, json, sys
out, name, version, base_url, notes = sys.argv[1:]
if not notes:
    # Without --notes, the notes the release history gives this version.
    with open("packaging/linux/releases.json", encoding="utf-8") as f:
        notes = "\n".join(next((r["notes"] for r in json.load(f) if r["version"] == version), []))
with open(f"{out}/{name}.minisig", "rb") as f:
    signature = base64.b64encode(f.read()).decode()
manifest = {
    "version": version,
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {"linux-x86_64": {"url": f"{base_url}/{name}", "signature": signature}},
}
with open(f"{out}/latest.json", "w", encoding="utf-8") as f:
    json.dump(manifest, f, ensure_ascii=False, indent=2)
    f.write("\n")
PY

# The metainfo's screenshots, to publish at SITE/launcher/screenshots/.
mkdir -p "$out/screenshots"
cp packaging/linux/screenshots/*.png "$out/screenshots/"

if ((deb)); then
  cp "$(packaging/linux/build-deb.sh "$build-deb" "${version_option[@]}" "$@")" "$out/"
fi
echo "$out/latest.json"
