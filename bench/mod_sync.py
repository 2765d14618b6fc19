#!/usr/bin/env python3
"""The mod sync against its peers, in one run, on a 200-mod archive of 1 GiB served by the substitute site.

  no-change sync (warm page cache)  vs  cat of the same Mods files to /dev/null
  CRC-32 of 1 GiB                   vs  zlib's crc32
  fetch of 20 changed mods          vs  curl fetching the same ranges from the same site; bytes moved vs needed
  peak RSS of a full 1 GiB fetch    vs  the same program answering get_state

Usage: bench/mod_sync.py [BUILD_FOLDER] [--mods N] [--mib M]
"""
import json, os, random, resource, shutil, subprocess, sys, tempfile, time, urllib.parse, urllib.request

args = [a for a in sys.argv[1:] if not a.startswith("--")]
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(args[0]) if args else os.path.join(root, "build")
count = int(sys.argv[sys.argv.index("--mods") + 1]) if "--mods" in sys.argv else 200
mib = int(sys.argv[sys.argv.index("--mib") + 1]) if "--mib" in sys.argv else 1024
helper = os.path.join(build, "bench", "bench_mod_sync")
launcher = os.path.join(build, "velmora")
site_program = os.path.join(build, "tools", "site", "velmora-site")
for program in (helper, launcher, site_program):
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is missing; build bench_mod_sync, velmora and velmora-site")

scratch = tempfile.mkdtemp(prefix="velmora-bench-")
site = None
try:
    print(subprocess.run([helper, "crc", str(mib)], check=True, capture_output=True, text=True).stdout.strip())

    subprocess.run([helper, "prepare", scratch, str(count), str(mib)], check=True)
    entries = json.load(open(os.path.join(scratch, "entries.json")))
    deployment = os.path.join(scratch, "deployment.json")
    site = subprocess.Popen([site_program, "--deployment-out", deployment], stdout=subprocess.PIPE, text=True)
    origin = None
    while origin is None:
        line = site.stdout.readline()
        if not line:
            sys.exit("the site did not start")
        if line.startswith("origin "):
            origin = line.split()[1].strip()

    def control(query):
        with urllib.request.urlopen(origin + "/__control/" + query) as answer:
            return json.load(answer)

    control("archive?server=main&file=" + urllib.parse.quote(os.path.join(scratch, "archive.zip")))
    profile = os.path.join(scratch, "config", "Velmora", "profiles", "main")
    os.makedirs(profile)
    shutil.move(os.path.join(scratch, "Mods"), os.path.join(profile, "Mods"))
    mods = os.path.join(profile, "Mods")
    files = sorted(os.path.join(mods, name) for name in os.listdir(mods))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"), XDG_DATA_HOME=os.path.join(scratch, "data"),
               VELMORA_DEPLOYMENT=deployment)

    def timed(command, keep_output=True, **kw):
        start = time.perf_counter()
        result = subprocess.run(command, stdout=subprocess.PIPE if keep_output else subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, check=True, **kw)
        return time.perf_counter() - start, result.stdout

    def sync():
        return timed([launcher, "invoke", "sync_mods"], env=env)

    sync()  # makes the state file and warms the page cache
    subprocess.run(["cat", *files], stdout=subprocess.DEVNULL, check=True)
    ours = min(sync()[0] for _ in range(5))
    cat = min(timed(["cat", *files], keep_output=False)[0] for _ in range(5))
    total = sum(e["size"] for e in entries)
    print(f"no-change sync of {count} mods, {total / 2**30:.2f} GiB: ours {ours:.3f} s, cat {cat:.3f} s, ours/cat {ours / cat:.2f}")

    # Twenty changed mods spread through the archive.
    chosen = sorted(random.Random(1).sample(range(count), 20))
    def change():
        for i in chosen:
            os.remove(os.path.join(mods, entries[i]["name"]))
    change()
    control("reset")
    control("archive?server=main&file=" + urllib.parse.quote(os.path.join(scratch, "archive.zip")))
    seconds, out = sync()
    assert json.loads(out)["updated"] == 20, out
    ranges = [r["headers"]["Range"] for r in control("requests") if "Range" in r["headers"]][1:]
    moved = sum(int(b) - int(a) + 1 for a, b in (r[len("bytes="):].split("-") for r in ranges))
    needed = sum(entries[i]["size"] for i in chosen)
    archive_url = json.load(open(deployment))["servers"][0]["modsArchive"]
    curl_times = []
    best_ours = seconds
    for _ in range(3):
        change()
        best_ours = min(best_ours, sync()[0])
        start = time.perf_counter()
        for r in ranges:
            subprocess.run(["curl", "-s", "-o", "/dev/null", "-H", "Range: " + r, archive_url], check=True)
        curl_times.append(time.perf_counter() - start)
    curl = min(curl_times)
    print(f"fetch of 20 changed mods ({needed / 2**20:.1f} MiB in {len(ranges)} requests): bytes moved/needed "
          f"{moved / needed:.4f}; ours {best_ours:.3f} s (with start-up and the check of the other {count - 20}), "
          f"curl {curl:.3f} s, ours/curl {best_ours / curl:.2f}; without the no-change part "
          f"{(best_ours - ours) / curl:.2f}")

    # Peak memory: a sync that fetches the whole gigabyte against the same program answering get_state.
    base = subprocess.run(["/usr/bin/time", "-f", "%M", launcher, "invoke", "get_state"], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    shutil.rmtree(mods)
    full = subprocess.run(["/usr/bin/time", "-f", "%M", launcher, "invoke", "sync_mods"], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    base_kib = int(base.stderr.strip().splitlines()[-1])
    full_kib = int(full.stderr.strip().splitlines()[-1])
    print(f"peak RSS: get_state {base_kib / 1024:.1f} MiB, full {total / 2**30:.2f} GiB sync {full_kib / 1024:.1f} MiB, "
          f"growth {(full_kib - base_kib) / 1024:.1f} MiB")
finally:
    if site:
        site.kill()
        site.wait()
    shutil.rmtree(scratch, ignore_errors=True)
