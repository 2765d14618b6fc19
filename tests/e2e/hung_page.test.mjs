// A site page that never stops running, or that runs for seconds and yields for a moment (a script in the embedded
// map, which shares the launcher page's web process), must not take the window with it: the launcher ends that
// process and brings its page back, spending the same restarts as a crash, logs why, and the title bar's close
// button closes the window while the page is silent. A page that is only slow, on a machine whose every core is
// busy, is left alone. WebKitWebDriver drops its session once the page has hung, so from then on the window is
// driven with xdotool and the page's start is seen in the site's request log (a started page asks for the news).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { existsSync, readFileSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { launcherProcesses, launcherWindow, webProcesses } from "./harness.mjs";
import { addFault, control, resetSite } from "./site_support.mjs";

let display;
let folders;
let site;
let driver;
let launcher;
let mapButton;
let closeButton;

launcherWindow({
  game: false,
  ready: async (window) => {
    ({ display, folders, site, driver } = window);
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
  },
});

// The embedded map page, its script started a moment after it loads, so the click that opened it is answered.
async function mapPage(script) {
  await resetSite(site);
  await addFault(site, {
    path: "/map",
    contentType: "text/html; charset=utf-8",
    body: `<!doctype html><meta charset="utf-8"><body class="embed"><p id="world-map">Карта</p>
      <script>setTimeout(() => { ${script} }, 300);</script>`,
  });
}

const restartLines = () => {
  const log = join(folders.root, "state", "Velmora", "launcher.log");
  return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter((line) => /страниц.*(загружается заново|показана ошибка)/.test(line)) : [];
};

// The log line of a restart that came after the `known` ones, once it is there.
async function nextRestartLine(known, seconds) {
  for (let i = 0; i < seconds * 10; i++) {
    const lines = restartLines();
    if (lines.length > known) return lines[known];
    await sleep(100);
  }
  return null;
}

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

test("a slow page on a machine whose every core is busy is not restarted", async (t) => {
  // The map works 100 ms and rests 50 ms, for ever; a busy loop runs on every core meanwhile (at most 30 s).
  await mapPage("(function work() { const end = performance.now() + 100; while (performance.now() < end) {} setTimeout(work, 50); })();");
  const [page] = webProcesses(driver);
  const hogs = Array.from({ length: availableParallelism() }, () =>
    spawn(process.execPath, ["-e", "const end = Date.now() + 30000; while (Date.now() < end) {}"], { stdio: "ignore" }),
  );
  const click = async (locator) => {
    const start = Date.now();
    await driver.findElement(locator).click();
    return Date.now() - start;
  };
  try {
    const taken = [];
    for (const target of ["news", "home", "rules", "wiki", "home"]) {
      taken.push(await click(By.id("open-map")));
      await sleep(2500);
      taken.push(await click(By.css(`.nav [data-target="${target}"]`)));
      await sleep(1000);
    }
    t.diagnostic(`clicks under the load took ${taken.join(", ")} ms`);
  } finally {
    for (const hog of hogs) {
      if (hog.exitCode === null && hog.signalCode === null) {
        const exited = once(hog, "exit");
        process.kill(hog.pid, "SIGKILL");
        await exited;
      }
    }
  }
  assert.deepEqual(webProcesses(driver), [page], "the page's process lives on");
  assert.deepEqual(restartLines(), [], "no restart was logged");
});

test("an endless script in the map frame: the page's process is ended and the page starts again", async (t) => {
  await mapPage("for (;;) {}");
  webProcesses(driver).forEach((pid) => known.add(pid));
  assert.equal(known.size, 1);
  clickInWindow(mapButton);
  // Hung from 0.3 s after the click; ended five seconds of silence later (the silence is noticed within a second).
  // Without the watchdog the page never comes back; the bound leaves a loaded machine room for the restart.
  const taken = await pageStartedAgain(known, 20);
  assert.ok(taken !== null, "the page started again");
  t.diagnostic(`the page started again ${taken.toFixed(1)} s after the click`);
  assert.equal(webProcesses(driver).length, 1);
  const line = await nextRestartLine(0, 5);
  t.diagnostic(line);
  assert.match(line, /страница не отвечает: .*без ответа [5-9]\.\d с; .*загружается заново/);
});

test("a map frame that runs 4 s and yields 50 ms: the page's process is ended and the page starts again", async (t) => {
  // Each ping is answered within 4 s, so no single silence is long; most of them come back late.
  await mapPage("(function run() { const end = Date.now() + 4000; while (Date.now() < end) {} setTimeout(run, 50); })();");
  clickInWindow(mapButton);
  const taken = await pageStartedAgain(known, 30);
  assert.ok(taken !== null, "the page started again");
  t.diagnostic(`the page started again ${taken.toFixed(1)} s after the click`);
  const line = await nextRestartLine(1, 5);
  t.diagnostic(line);
  const [, late, judged, silence] = /(\d+) из (\d+) последних проверок.* без ответа (\d+\.\d) с/.exec(line) ?? [];
  assert.ok(Number(late) >= 6 && Number(judged) <= 10, line);
  assert.ok(Number(silence) < 5, "ended for the stutter, not for one long silence");
});

test("a hang spends the crashes' restarts: after the two above and a crash, the next hang shows the native error", async () => {
  await mapPage("for (;;) {}");
  process.kill(webProcesses(driver)[0], "SIGKILL");
  assert.ok((await pageStartedAgain(known, 10)) !== null, "the page came back after the crash");
  clickInWindow(mapButton);
  await sleep(9000);
  assert.deepEqual(webProcesses(driver), [], "no fourth restart within the minute");
  assert.ok(launcherProcesses(driver).includes(launcher), "the launcher itself lives on");
  assert.match(restartLines().at(-1), /показана ошибка/);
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
