"""Checks the Flatpak manifest where no runtime can be fetched: flatpak-builder reads it without a complaint, its
app id and command are those of the metainfo and the desktop file, its sandbox holds to the permissions the
launcher needs and no more, and it builds the launcher with the self-updater off from pinned sources.

    python3 check_manifest.py MANIFEST METAINFO DESKTOP_FILE
"""
import json
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

manifest_file, metainfo_file, desktop_file = (Path(arg).resolve() for arg in sys.argv[1:])
problems = []

# flatpak-builder leaves its state folder where it runs.
with tempfile.TemporaryDirectory() as scratch:
    shown = subprocess.run(["flatpak-builder", "--show-manifest", str(manifest_file)], capture_output=True, text=True,
                           cwd=scratch)
if shown.returncode != 0 or shown.stderr.strip():
    sys.exit(f"flatpak-builder does not accept {manifest_file}:\n{shown.stderr}")
manifest = json.loads(shown.stdout)

metainfo = ElementTree.parse(metainfo_file).getroot()
app_id = manifest.get("id")
if app_id != metainfo.findtext("id"):
    problems.append(f"app id {app_id} is not the metainfo's {metainfo.findtext('id')}")
if f"{app_id}.desktop" != desktop_file.name:
    problems.append(f"app id {app_id} does not name the desktop file {desktop_file.name}")
if metainfo.findtext("launchable[@type='desktop-id']") != desktop_file.name:
    problems.append("the metainfo's launchable is not the desktop file")
if manifest.get("command") != metainfo.findtext("provides/binary"):
    problems.append(f"command {manifest.get('command')} is not the metainfo's binary")
if (manifest.get("runtime"), manifest.get("sdk")) != ("org.gnome.Platform", "org.gnome.Sdk"):
    problems.append("not on the GNOME runtime")

finish_args = manifest.get("finish-args", [])
# The support report goes to Downloads: the one place of the sandbox's writes the player reaches.
for needed in ["--share=network", "--socket=wayland", "--socket=fallback-x11", "--filesystem=xdg-download"]:
    if needed not in finish_args:
        problems.append(f"missing {needed}")
for arg in finish_args:
    if arg.startswith("--filesystem="):
        place = arg.split("=", 1)[1].split(":")[0].rstrip("/")
        if place in ("home", "host", "host-os", "host-etc", "~", "/") or place.startswith("/home"):
            problems.append(f"{arg} opens far more than the game's folders")
    if arg.startswith("--talk-name=org.freedesktop.Flatpak") or arg == "--device=all":
        problems.append(f"{arg} lets the app out of its sandbox")

modules = manifest.get("modules", [])
launcher = [m for m in modules if m.get("name") == "velmora"]
if len(launcher) != 1 or not any("-DVELMORA_SELF_UPDATE=OFF" in c for c in launcher[0].get("build-commands", [])):
    problems.append("the launcher module does not build with -DVELMORA_SELF_UPDATE=OFF")
for module in modules:
    if module is not (launcher[0] if launcher else None):
        for source in module.get("sources", []):
            # A tag can be moved; a commit id or a content hash cannot.
            pinned = (source.get("type") == "git" and source.get("commit")) or \
                     (source.get("type") == "archive" and source.get("sha256"))
            if not pinned:
                problems.append(f"module {module.get('name')}: a source pinned neither by commit nor by SHA-256")
            commit = source.get("commit")
            if commit is not None and not re.fullmatch(r"[0-9a-f]{40}", commit):
                problems.append(f"module {module.get('name')}: commit {commit} is not a full commit id")

if problems:
    sys.exit("\n".join(problems))
print(f"{manifest_file.name}: {len(modules)} modules, app id {app_id}, sandbox and sources as required")
