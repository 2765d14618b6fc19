// A site page that never stops running (an endless script in the embedded map, which shares the launcher page's web
// process) must not take the window with it: the launcher ends that process and brings its page back, spending
// the same restarts as a crash, and the title bar's close button closes the window while the page is silent.
// WebKitWebDriver drops its session once the page has hung, so from then on the window is driven with xdotool and
// the page's start is seen in the site's request log (a started page asks for the news).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { launcherProcesses, launcherWindow, webProcesses } from "./harness.mjs";
import { addFault, control } from "./site_support.mjs";

let display;
let site;
let driver;
let launcher;
let mapButton;
let closeButton;

launcherWindow({
  game: false,
  ready: async (window) => {
    ({ display, site, driver } = window);
    const processes = launcherProcesses(driver);
    assert.equal(processes.length, 1);
    [launcher] = processes;
    const centre = (id) =>
      driver.executeScript(
        "const r = document.getElementById(arguments[0]).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
        id,
      );
    mapButton = await centre("open-map");
    closeButton = await centre("window-close");
    // The map page's script starts its loop a moment after the click, so the click itself is answered.
    await addFault(site, {
      path: "/map",
      contentType: "text/html; charset=utf-8",
      body: `<!doctype html><meta charset="utf-8"><body class="embed"><p id="world-map">Карта</p>
        <script>setTimeout(() => { for (;;) {} }, 300);</script>`,
    });
  },
});

const xdotool = (...args) =>
  execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } }).toString().trim();

function clickInWindow([x, y]) {
  const window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Velmora$").split("\n")[0];
  xdotool("windowactivate", "--sync", window);
  xdotool("mousemove", "--window", window, String(x), String(y));
  xdotool("click", "1");
}

const newsRequests = async () =>
  JSON.parse(await control(site, "/__control/requests")).filter((r) => r.target.startsWith("/articles/api/list")).length;

// Seconds until `check` holds, polled every 100 ms; null if it did not within `seconds`.
async function secondsUntil(check, seconds) {
  const start = Date.now();
  while (Date.now() - start < seconds * 1000) {
    if (await check()) return (Date.now() - start) / 1000;
    await sleep(100);
  }
  return null;
}

// A fresh web process that has started the page: it asked the site for the news once more.
async function pageStartedAgain(known, seconds) {
  const asked = await newsRequests();
  const taken = await secondsUntil(
    async () => webProcesses(driver).some((pid) => !known.has(pid)) && (await newsRequests()) > asked,
    seconds,
  );
  webProcesses(driver).forEach((pid) => known.add(pid));
  return taken;
}

const known = new Set();

test("an endless script in the map frame: the page's process is ended and the page starts again", async (t) => {
  webProcesses(driver).forEach((pid) => known.add(pid));
  assert.equal(known.size, 1);
  clickInWindow(mapButton);
  // Hung from 0.3 s after the click; ended five seconds of silence later (the silence is noticed within a second).
  // Without the watchdog the page never comes back; the bound leaves a loaded machine room for the restart.
  const taken = await pageStartedAgain(known, 20);
  assert.ok(taken !== null, "the page started again");
  t.diagnostic(`the page started again ${taken.toFixed(1)} s after the click`);
  assert.equal(webProcesses(driver).length, 1);
});

test("a hang spends the crashes' restarts: after two crashes, the next hang shows the native error", async () => {
  for (let crash = 1; crash <= 2; crash++) {
    process.kill(webProcesses(driver)[0], "SIGKILL");
    assert.ok((await pageStartedAgain(known, 10)) !== null, `the page came back after crash ${crash}`);
  }
  clickInWindow(mapButton);
  await sleep(9000);
  assert.deepEqual(webProcesses(driver), [], "no fourth restart within the minute");
  assert.ok(launcherProcesses(driver).includes(launcher), "the launcher itself lives on");
  xdotool("key", "Return");  // "try again" has the focus
  assert.ok((await pageStartedAgain(known, 10)) !== null, "try again starts the page");
});

test("while the page is silent, the title bar's close button closes the window", async () => {
  clickInWindow(mapButton);
  // Silent from 0.3 s after the click; a second of silence lets the window take the press itself, five end it.
  await sleep(2800);
  clickInWindow(closeButton);
  const taken = await secondsUntil(() => !launcherProcesses(driver).includes(launcher), 5);
  assert.ok(taken !== null, "the launcher ended");
});
