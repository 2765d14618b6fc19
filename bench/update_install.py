#!/usr/bin/env python3
"""Peak memory of a launcher update against minisign's own check of the same file.

A signed release of a 256 MiB package (incompressible filler beside a small launcher tree) is served by the substitute
site on loopback; bench_update_install downloads, verifies and installs it as the launcher does and prints the rise of
its peak RSS for each step; `minisign -V` of the same file is measured with /usr/bin/time beside it.
Then a slow line: a smaller package (SLOW_MIB, 2 MiB) served at 64 KiB/s, which the launcher must get whole, timed
against `curl -o` of the same file from the same throttled site.
Usage: python3 bench/update_install.py [BUILD_FOLDER]
"""
import base64
import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import zipfile

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
helper = os.path.join(build, "bench", "bench_update_install")
site_program = os.path.join(build, "tools", "site", "velmora-site")
for program in (helper, site_program):
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is missing; build bench_update_install and velmora-site")
for tool in ("minisign", "/usr/bin/time", "curl"):
    if not shutil.which(tool):
        sys.exit(f"needs {tool} (apt-get install minisign time curl)")

VERSION = "9.0.0"
PACKAGE_MIB = int(os.environ.get("PACKAGE_MIB", "255"))  # the launcher refuses packages above 256 MiB
SLOW_MIB = int(os.environ.get("SLOW_MIB", "2"))
# 8 KiB every 125 ms: 64 KiB/s, under the 128 KiB/s average the launcher once asked for.
SLOW_LINE = {"path": "/launcher/files/", "chunkBytes": 8192, "chunkDelayMs": 125}


def tree_members(version, filler_mib):
    program = f"#!/bin/sh\necho {version}\n".encode()
    members = [("bin/velmora", program, 0o755), ("share/velmora/ui/index.html", b"<!doctype html>", 0o644)]
    if filler_mib:
        members.append(("share/velmora/filler.bin", None, 0o644))
    listing = "".join(name + "\n" for name, _, _ in members).encode()
    members.append(("share/velmora/install-manifest", listing, 0o644))
    return members


def write_zip(path, members, filler_mib):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for name, content, mode in members:
            info = zipfile.ZipInfo(name)
            info.external_attr = (stat.S_IFREG | mode) << 16
            info.create_system = 3
            if content is None:
                with archive.open(info, "w", force_zip64=True) as out:
                    for _ in range(filler_mib):
                        out.write(os.urandom(1 << 20))
            else:
                archive.writestr(info, content)


def write_tree(root, members):
    for name, content, mode in members:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)
        os.chmod(path, mode)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def publish(folder, key, public, filler_mib, port):
    """A signed release of VERSION in `folder`; the package's path."""
    os.makedirs(folder)
    name = f"velmora-{VERSION}-linux-x86_64.zip"
    package = os.path.join(folder, name)
    write_zip(package, tree_members(VERSION, filler_mib), filler_mib)
    subprocess.run(["minisign", "-S", "-s", key, "-m", package, "-t", f"velmora {VERSION} linux-x86_64"],
                   check=True, capture_output=True)
    with open(package + ".minisig", "rb") as signature:
        manifest = {"version": VERSION, "notes": "bench", "pub_date": "2026-12-14T00:00:00Z",
                    "platforms": {"linux-x86_64": {"url": f"http://127.0.0.1:{port}/launcher/files/{name}",
                                                   "signature": base64.b64encode(signature.read()).decode()}}}
    with open(os.path.join(folder, "latest.json"), "w") as out:
        json.dump(manifest, out)
    return package


def start_site(port, release, *options):
    site = subprocess.Popen([site_program, "--port", str(port), "--update-manifest", os.path.join(release, "latest.json"),
                             *options], stdout=subprocess.PIPE, text=True)
    while not (line := site.stdout.readline()).startswith("origin "):
        if not line:
            sys.exit("the site did not start")
    return site, line.split()[1].strip()


scratch = tempfile.mkdtemp(prefix="velmora-bench-update-", dir=os.environ.get("TMPDIR", "/var/tmp"))
sites = []
try:
    key, public = os.path.join(scratch, "key.sec"), os.path.join(scratch, "key.pub")
    subprocess.run(["minisign", "-G", "-W", "-f", "-p", public, "-s", key], check=True, capture_output=True)
    with open(public, "rb") as key_file:
        public_base64 = base64.b64encode(key_file.read()).decode()

    port = free_port()
    release = os.path.join(scratch, "release")
    package = publish(release, key, public, PACKAGE_MIB, port)
    tree = os.path.join(scratch, "apps", "velmora")
    write_tree(tree, tree_members("0.0.1", 0))
    site, origin = start_site(port, release)
    sites.append(site)
    ours = subprocess.run([helper, origin + "/launcher/latest.json", public_base64, tree], check=True,
                          capture_output=True, text=True).stdout
    print(ours, end="")
    minisign = subprocess.run(["/usr/bin/time", "-f", "%M", "minisign", "-V", "-q", "-p", public, "-m", package],
                              check=True, capture_output=True, text=True)
    minisign_kib = int(minisign.stderr.strip().splitlines()[-1])
    ours_kib = max(int(line.split()[-2]) for line in ours.splitlines() if "growth" in line)
    print(f"minisign -V of the same file: peak RSS {minisign_kib} KiB (whole process)")
    print(f"launcher peak growth / minisign peak: {ours_kib / minisign_kib:.2f}; goal: growth <= 16384 KiB")

    slow_port = free_port()
    slow_release = os.path.join(scratch, "slow-release")
    slow_package = publish(slow_release, key, public, SLOW_MIB, slow_port)
    slow_tree = os.path.join(scratch, "slow-apps", "velmora")
    write_tree(slow_tree, tree_members("0.0.1", 0))
    slow_site, slow_origin = start_site(slow_port, slow_release, "--fault", json.dumps(SLOW_LINE))
    sites.append(slow_site)
    started = time.monotonic()
    slow = subprocess.run([helper, slow_origin + "/launcher/latest.json", public_base64, slow_tree],
                          capture_output=True, text=True)
    launcher_seconds = time.monotonic() - started
    if slow.returncode != 0:
        sys.exit(f"slow line: the launcher did not get the package: {slow.stderr.strip()}")
    started = time.monotonic()
    subprocess.run(["curl", "-sSf", "-o", os.path.join(scratch, "curl.zip"),
                    slow_origin + "/launcher/files/" + os.path.basename(slow_package)], check=True)
    curl_seconds = time.monotonic() - started
    size = os.path.getsize(slow_package)
    print(f"slow line, {size // 1024} KiB served at 64 KiB/s: launcher download, verify and install "
          f"{launcher_seconds:.1f} s ({size / 1024 / launcher_seconds:.0f} KiB/s), completed; curl -o "
          f"{curl_seconds:.1f} s; launcher / curl: {launcher_seconds / curl_seconds:.2f}")
finally:
    for site in sites:
        site.terminate()
        site.wait()
    shutil.rmtree(scratch, ignore_errors=True)
