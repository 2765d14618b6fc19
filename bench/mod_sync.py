#!/usr/bin/env python3
"""The mod sync against its peers, in one run, on a 200-mod archive of 1 GiB served by the substitute site.

  no-change sync (warm page cache)  vs  cat of the same Mods files to /dev/null
  CRC-32 of 1 GiB                   vs  zlib's crc32
  fetch of 20 changed mods          vs  curl fetching the same ranges from the same site; bytes moved vs needed
  fetch of 10 changed small mods     merged over holes of at most 1 MiB: requests, bytes moved vs needed, vs curl
  peak RSS of a full 1 GiB fetch    vs  the same program answering get_state
  a 200 MB entry cut at 90 %        bytes moved again, continued in the same sync and in the next one

It runs in namespaces of its own (tests/run_isolated.sh: loopback only, its own process list), with HOME, the XDG
folders and TMPDIR in its scratch folder, so neither a game elsewhere on the machine (the sync would then answer
without doing anything) nor the player's own files change what it measures.

Usage: bench/mod_sync.py [BUILD_FOLDER] [--mods N] [--mib M]
"""
import json, os, random, resource, shutil, subprocess, sys, tempfile, time, urllib.parse, urllib.request

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
if os.environ.get("VELMORA_BENCH_ISOLATED") != "1":
    os.environ["VELMORA_BENCH_ISOLATED"] = "1"
    os.execv(os.path.join(root, "tests", "run_isolated.sh"),
             [os.path.join(root, "tests", "run_isolated.sh"), sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

args = [a for a in sys.argv[1:] if not a.startswith("--")]
build = os.path.abspath(args[0]) if args else os.path.join(root, "build")
count = int(sys.argv[sys.argv.index("--mods") + 1]) if "--mods" in sys.argv else 200
mib = int(sys.argv[sys.argv.index("--mib") + 1]) if "--mib" in sys.argv else 1024
helper = os.path.join(build, "bench", "bench_mod_sync")
launcher = os.path.join(build, "velmora")
site_program = os.path.join(build, "tools", "site", "velmora-site")
for program in (helper, launcher, site_program):
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is missing; build bench_mod_sync, velmora and velmora-site")

def game_processes():
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "Vintagestory.exe" or \
                    open(f"/proc/{pid}/comm").read().strip().startswith("Vintagestory"):
                found.append(pid)
        except OSError:
            pass
    return found

scratch = tempfile.mkdtemp(prefix="velmora-bench-")
site = None
try:
    if game_processes():
        sys.exit(f"a game runs ({', '.join(game_processes())}): the sync would answer without syncing")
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
    home = os.path.join(scratch, "home")
    os.makedirs(os.path.join(home, "tmp"))
    env = dict(os.environ, HOME=home, TMPDIR=os.path.join(home, "tmp"), XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_DATA_HOME=os.path.join(scratch, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_STATE_HOME=os.path.join(home, "state"), VELMORA_DEPLOYMENT=deployment)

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

    # Small mods with small holes between the changed ones: the fetch merges them into few requests and moves the
    # holes too, which is what merging trades for fewer round trips.
    small = os.path.join(scratch, "small")
    subprocess.run([helper, "prepare", small, "60", "30"], check=True)
    small_entries = json.load(open(os.path.join(small, "entries.json")))
    small_mods = os.path.join(scratch, "config", "Velmora", "profiles", "small-mods")
    shutil.move(os.path.join(small, "Mods"), small_mods)
    saved_mods = mods + ".saved"
    os.rename(mods, saved_mods)
    os.rename(small_mods, mods)
    every_other = list(range(10, 30, 2))
    for i in every_other:
        os.remove(os.path.join(mods, small_entries[i]["name"]))
    control("reset")
    control("archive?server=main&file=" + urllib.parse.quote(os.path.join(small, "archive.zip")))
    sync_state = os.path.join(profile, "mods-state.json")
    if os.path.exists(sync_state):
        os.remove(sync_state)
    seconds, out = sync()
    assert json.loads(out)["updated"] == len(every_other), out
    small_ranges = [r["headers"]["Range"] for r in control("requests") if "Range" in r["headers"]][1:]
    small_moved = sum(int(b) - int(a) + 1 for a, b in (r[len("bytes="):].split("-") for r in small_ranges))
    small_needed = sum(small_entries[i]["size"] for i in every_other)
    largest_hole = max(small_entries[i + 1]["size"] for i in every_other[:-1])
    start = time.perf_counter()
    for i in every_other:
        e = small_entries[i]
        subprocess.run(["curl", "-s", "-o", "/dev/null", "-r",
                        f"{e['offset']}-{e['offset'] + 30 + len(e['name'].encode()) + e['size'] - 1}", archive_url],
                       check=True)
    curl_each = time.perf_counter() - start
    print(f"fetch of {len(every_other)} changed small mods with holes of {largest_hole / 2**10:.0f} KiB between them: "
          f"{len(small_ranges)} requests, bytes moved/needed {small_moved / small_needed:.4f}; ours {seconds:.3f} s, "
          f"curl of each mod alone {curl_each:.3f} s ({len(every_other)} requests), ours/curl {seconds / curl_each:.2f}")
    os.rename(mods, small_mods)
    os.rename(saved_mods, mods)
    control("reset")
    control("archive?server=main&file=" + urllib.parse.quote(os.path.join(scratch, "archive.zip")))

    # One 200 MB entry whose download breaks at 90 %: continued at once from the first missing byte, and, when the
    # site stays away for the reconnections, by the next sync from the part kept in the staging folder.
    large = os.path.join(scratch, "large")
    subprocess.run([helper, "prepare", large, "1", "200"], check=True)
    large_entry = json.load(open(os.path.join(large, "entries.json")))[0]
    large_size = large_entry["size"]
    archive_path = urllib.parse.urlparse(archive_url).path
    saved_mods = mods + ".saved"
    os.rename(mods, saved_mods)
    os.makedirs(mods)

    # The Drive folder stays away too, so a failed site attempt is the sync's outcome and keeps its staged part.
    def cut_sync(faults):
        control("reset")
        control("archive?server=main&file=" + urllib.parse.quote(os.path.join(large, "archive.zip")))
        control("faults?spec=" + urllib.parse.quote(json.dumps({"path": "/embeddedfolderview", "status": 500})))
        for fault in faults:
            control("faults?spec=" + urllib.parse.quote(json.dumps(dict(fault, path=archive_path))))
        result = subprocess.run([launcher, "invoke", "sync_mods"], env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        lengths = []
        for r in control("requests"):
            rng = r["headers"].get("Range", "")
            if r["target"].startswith(archive_path) and rng.startswith("bytes=") and not rng.startswith("bytes=-"):
                a, b = rng[len("bytes="):].split("-")
                lengths.append(int(b) - int(a) + 1)
        return result, lengths

    cut_at = large_size * 9 // 10
    # The tail passes; the data request breaks at 90 % of its body; what follows asks only for the rest.
    result, lengths = cut_sync([{"times": 1}, {"times": 1, "cutAfterBytes": cut_at}])
    assert result.returncode == 0, result.stdout
    needed = lengths[0]
    sent = cut_at + sum(lengths[1:])
    print(f"a {large_size / 2**20:.0f} MiB entry cut at 90 %, continued in the same sync: {len(lengths)} requests, "
          f"moved again {(sent - needed) / large_size * 100:.2f} % of it (goal at most 12 %; before: 100 %)")

    # The reconnections meet a site that is away; the sync fails and the next one continues the kept part.
    shutil.rmtree(mods)
    os.makedirs(mods)
    result, _ = cut_sync([{"times": 1}, {"times": 1, "cutAfterBytes": cut_at}, {"times": 4, "status": 503}])
    assert result.returncode == 1, result.stdout
    result, _ = cut_sync([])
    assert result.returncode == 0, result.stdout
    second = json.loads(result.stdout)
    again = cut_at - 30 - len(large_entry["name"].encode()) + second["bytes"] - large_size
    print(f"the same cut with the site away for every reconnection: the next sync moved {second['bytes'] / 2**20:.1f} MiB, "
          f"again {max(again, 0) / large_size * 100:.2f} % of the entry")
    shutil.rmtree(mods)
    os.rename(saved_mods, mods)
    control("reset")
    control("archive?server=main&file=" + urllib.parse.quote(os.path.join(scratch, "archive.zip")))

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
