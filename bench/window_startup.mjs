// Cold start to the first contentful paint, and the memory of the whole process tree once idle, for the launcher
// and two peers in the same run: a minimal WebKitGTK window showing a one-line page (the engine's floor) and
// Debian's Chromium, headless, opening the launcher's index.html from disk. Each is started by its WebDriver, so
// the start is timed from the session request and the tree measured is everything below the driver.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import {
  launcherEnvironment,
  removeScratch,
  scratchFolders,
  startDisplay,
  startSite,
  stopAll,
} from "../tests/e2e/harness.mjs";
import { withDriverSession } from "./driver_session.mjs";
import { memoryOf, processTree } from "./process_memory.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const IDLE_MS = 5000;
const launcher = process.env.VELMORA_BINARY;
const minimalWindow = process.env.MINIMAL_WINDOW;
const pages = process.env.VELMORA_PAGES;

const fcpScript = `const e = performance.getEntriesByName('first-contentful-paint')[0];
  return e ? performance.timeOrigin + e.startTime : null;`;

function measure(peer, env) {
  return withDriverSession({ ...peer, env }, async (driver, { root, requested }) => {
    if (peer.url) await driver.get(peer.url);
    let painted = null;
    while (painted === null) {
      painted = await driver.executeScript(fcpScript);
      if (painted === null) await sleep(20);
    }
    await sleep(IDLE_MS);
    return { fcp: painted - requested, ...memoryOf(processTree(root)) };
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const display = await startDisplay();
const folders = scratchFolders();
try {
  const site = await startSite(folders).catch(() => null);
  const env = launcherEnvironment({ display, folders, deploymentFile: site?.deploymentFile });
  const minimalPage = join(folders.root, "minimal.html");
  writeFileSync(minimalPage, "<!doctype html><meta charset=utf-8><title>minimal</title><p>Velmora</p>\n");

  const peers = [
    {
      name: "launcher (velmora)",
      driver: "WebKitWebDriver",
      capabilities: { browserName: "velmora", "webkitgtk:browserOptions": { binary: launcher, args: ["--automation"] } },
    },
    {
      name: "minimal WebKitGTK window",
      driver: "WebKitWebDriver",
      capabilities: {
        browserName: "minimal",
        "webkitgtk:browserOptions": { binary: minimalWindow, args: [pathToFileURL(minimalPage).href, "--automation"] },
      },
    },
    {
      name: "chromium --headless",
      driver: "chromedriver",
      url: pathToFileURL(join(pages, "index.html")).href,
      capabilities: {
        browserName: "chrome",
        "goog:chromeOptions": {
          binary: "/usr/lib/chromium/chromium",
          args: ["--headless=new", "--no-sandbox", "--window-size=1280,780", `--user-data-dir=${join(folders.root, "chromium")}`],
        },
      },
    },
  ];

  const results = new Map(peers.map((p) => [p.name, []]));
  for (let run = 1; run <= RUNS; run++) {
    for (const peer of peers) {
      const r = await measure(peer, env);
      results.get(peer.name).push(r);
      console.log(`run ${run} ${peer.name}: FCP ${r.fcp.toFixed(0)} ms, PSS ${r.pss.toFixed(0)} MB, RSS ${r.rss.toFixed(0)} MB`);
    }
  }

  const summary = new Map();
  console.log(`\nmedian of ${RUNS} runs     FCP ms   PSS MB   RSS MB`);
  for (const [name, runs] of results) {
    const m = { fcp: median(runs.map((r) => r.fcp)), pss: median(runs.map((r) => r.pss)), rss: median(runs.map((r) => r.rss)) };
    summary.set(name, m);
    console.log(`${name.padEnd(26)} ${m.fcp.toFixed(0).padStart(6)} ${m.pss.toFixed(0).padStart(8)} ${m.rss.toFixed(0).padStart(8)}`);
  }
  const ours = summary.get(peers[0].name);
  for (const peer of peers.slice(1)) {
    const theirs = summary.get(peer.name);
    console.log(
      `launcher / ${peer.name}: FCP ×${(ours.fcp / theirs.fcp).toFixed(2)}, PSS ×${(ours.pss / theirs.pss).toFixed(2)}, RSS ×${(ours.rss / theirs.rss).toFixed(2)}`,
    );
  }
} finally {
  await stopAll();
  removeScratch(folders);
}
