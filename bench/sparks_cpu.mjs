// The window open and focused: CPU time of the launcher's processes (the program, its web and network processes) and
// of the private X server over the same span, in four states: sparks on while a player is at the window (the pointer
// moves every few seconds) on the home page and on the news page (which shows the backdrop blurred), sparks on with
// the window left alone past the sparks' rest, and sparks off (left alone too) on the home page and on the cosmetics
// page, whose panel animates.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import {
  inPage,
  removeScratch,
  scratchFolders,
  startDisplay,
  startLauncher,
  startSite,
  stopAll,
  waitForStart,
} from "../tests/e2e/harness.mjs";

const SPAN_MS = Number(process.env.BENCH_SPAN_MS ?? 20000);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 2);
const TICKS = Number(execFileSync("getconf", ["CLK_TCK"]).toString());

function cpuTicks(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return 0;
  }
}

// Every process in the driver's process group but the driver itself: the launcher and the engine's processes.
function launcherTree(group, driverPid) {
  return readdirSync("/proc").filter((name) => {
    if (!/^\d+$/.test(name) || Number(name) === driverPid) return false;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]) === group;
    } catch {
      return false;
    }
  });
}

// The private X server is this process's own child.
function xServerPid() {
  return readdirSync("/proc").find((name) => {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      return parent === process.pid && readFileSync(`/proc/${name}/cmdline`, "utf8").startsWith("Xvfb");
    } catch {
      return false;
    }
  });
}

async function measure(pids) {
  const before = pids.map(cpuTicks);
  const started = performance.now();
  await sleep(SPAN_MS);
  const seconds = (performance.now() - started) / 1000;
  const after = pids.map(cpuTicks);
  const used = after.reduce((sum, t, i) => sum + Math.max(0, t - before[i]), 0) / TICKS;
  return (100 * used) / seconds;
}

const display = await startDisplay();
const folders = scratchFolders();
try {
  const site = await startSite(folders);
  const driver = await startLauncher({ display, folders, deploymentFile: site.deploymentFile });
  await waitForStart(driver);
  const env = { ...process.env, DISPLAY: display };
  const window = execFileSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "^Velmora$"], { env })
    .toString().trim().split("\n")[0];
  execFileSync("xdotool", ["windowactivate", "--sync", window], { env });
  await sleep(1000);
  const focused = await driver.executeScript("return document.hasFocus() && document.visibilityState");
  if (focused !== "visible") throw new Error(`the window must be visible and focused for the measurement: ${focused}`);

  const launcher = () => launcherTree(driver.processGroup, driver.processGroup).map(Number);
  const server = Number(xServerPid() ?? 0);
  const { rest, fade } = await driver.executeScript(
    "return import('./sparks.js').then((s) => ({ rest: s.REST_AFTER_MS, fade: s.FADE_MS }))",
  );
  const rect = await driver.manage().window().getRect();
  let nudge = 0;
  const touch = () =>
    execFileSync("xdotool", ["mousemove", String(rect.x + 640 + (nudge++ % 2) * 3), String(rect.y + 600)], { env });
  const measureBoth = () => Promise.all([measure(launcher()), server ? measure([server]) : Promise.resolve(NaN)]);
  const states = [
    { name: "on, player at the window", embers: true, touched: true },
    { name: "on, player at the window, news page", embers: true, touched: true, page: "news" },
    { name: "on, left alone", embers: true, touched: false },
    { name: "off", embers: false, touched: false },
    // The cosmetics page's panel plays its companion's animation while the window is seen and focused.
    { name: "off, cosmetics page", embers: false, touched: false, page: "cosmetics" },
  ];
  const rows = [];
  for (let round = 1; round <= ROUNDS; round++) {
    for (const state of states) {
      await inPage(driver, "frame.showPage(args[0]);", state.page ?? "home");
      await inPage(driver, "return frame.call('update_settings', { patch: { embers: args[0] } });", state.embers);
      touch();
      await sleep(state.touched ? 2000 : rest + fade + 2000);
      const shown = await driver.executeScript("return getComputedStyle(document.getElementById('sparks')).display !== 'none'");
      if (shown !== state.embers) throw new Error("the sparks did not follow the setting");
      const toucher = state.touched ? setInterval(touch, 4000) : null;
      const [window, x] = await measureBoth();
      clearInterval(toucher);
      rows.push({ state: state.name, window, x });
      console.log(`round ${round} sparks ${state.name}: launcher ${window.toFixed(1)} % of one core, X server ${x.toFixed(1)} %`);
    }
  }
  const mean = (name, key) => {
    const values = rows.filter((r) => r.state === name).map((r) => r[key]);
    return values.reduce((a, b) => a + b, 0) / values.length;
  };
  console.log(`\nCPU over ${SPAN_MS / 1000} s × ${ROUNDS} (mean), software rendering, focused window`);
  for (const { name } of states) {
    console.log(`sparks ${name}: launcher ${mean(name, "window").toFixed(1)} % of one core, X server ${mean(name, "x").toFixed(1)} %`);
  }
  const off = Math.max(mean("off", "window"), 0.1);
  for (const { name } of states.filter((state) => state.name !== "off")) {
    const on = mean(name, "window");
    console.log(`sparks ${name} / sparks off: ×${(on / off).toFixed(2)}; on − off = ${(on - mean("off", "window")).toFixed(1)} points`);
  }
  await driver.quit().catch(() => {});
} finally {
  await stopAll();
  removeScratch(folders);
}
