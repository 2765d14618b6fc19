// The map window with a hostile map page: the system browser opens only for the player's own click, once per click,
// and a map window whose web process died loads again (or closes, so "Карта" opens a fresh one). The foreign
// addresses are the site under another name (localhost): nothing here asks a resolver.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { once } from "node:events";
import { createServer } from "node:net";
import { after, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { launcherWindow, webProcesses } from "./harness.mjs";
import { addFault, control, fakeBrowser, resetSite, waitFor } from "./site_support.mjs";

let display;
let site;
let browser;
let driver;
let main;
let foreign;
let mainProcess;
let mapButton;
// A host the map's links point to that must never be contacted: the launcher only hands its addresses over.
let untouched;
let untouchedConnections = 0;

launcherWindow({
  game: false,
  prepare(folders) {
    browser = fakeBrowser(folders);
  },
  ready: async (window) => {
    ({ display, site, driver } = window);
    main = await driver.getWindowHandle();
    foreign = site.origin.replace("127.0.0.1", "localhost");
    [mainProcess] = webProcesses(driver);
    mapButton = await driver.executeScript(
      "const r = document.getElementById('open-map').getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
    );
    await mapInOwnWindow();
    untouched = createServer((socket) => {
      untouchedConnections++;
      socket.destroy();
    });
    untouched.listen(0, "127.0.0.1");
    await once(untouched, "listening");
  },
});

after(() => untouched?.close());

const mapInOwnWindow = () =>
  control(site, `/__control/map-policy?value=${encodeURIComponent("frame-ancestors 'self'")}`);

const xdotool = (...args) =>
  execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, stdio: ["ignore", "pipe", "pipe"] })
    .toString()
    .trim();

// The X window whose title matches, or undefined.
function findWindow(title) {
  try {
    return xdotool("search", "--onlyvisible", "--name", title).split("\n")[0] || undefined;
  } catch {
    return undefined;  // xdotool fails when nothing matches
  }
}

function clickInWindow(window, [x, y]) {
  xdotool("windowactivate", "--sync", window);
  xdotool("mousemove", "--window", window, String(x), String(y));
  xdotool("click", "1");
}

// Every way a page can move itself (or have its frames move it) away without the player: frames of another origin
// (each a navigation of its own) and frames setting the top's location, a meta refresh, forms submitted by script
// (POST and GET), a window opened by script, then a script setting `location` every 20 ms. A click turns into a
// burst of further navigations.
function hostileMap(foreign, untouchedOrigin) {
  const topSetter = (i) => `data:text/html,${encodeURIComponent(`<script>top.location.href = '${foreign}/top-${i}';</script>`)}`;
  const foreignFrame = (i) => `<iframe src="${foreign}/frame-${i}"></iframe>`;
  return `<!doctype html><html><head><meta charset="utf-8"><title>Карта мира — Velmora</title>
    <meta http-equiv="refresh" content="0; url=${foreign}/refresh">
    </head><body>
    <svg id="world-map" width="400" height="200"></svg>
    <a id="real-link" href="${foreign}/clicked" style="position:fixed;top:40px;left:40px;padding:20px;background:#fff;z-index:9">ссылка</a>
    <button id="opener" style="position:fixed;top:40px;left:240px;padding:20px;z-index:9">окна</button>
    <a id="untouched-link" href="${untouchedOrigin}/never" style="position:fixed;top:40px;left:440px;padding:20px;background:#fff;z-index:9">чужой сайт</a>
    ${Array.from({ length: 5 }, (_, i) => foreignFrame(i)).join("")}
    <form id="post" method="post" action="${foreign}/posted"><input name="secret" value="1"></form>
    <form id="get" method="get" action="${foreign}/got"><input name="q" value="1"></form>
    <script>
      let n = 0;
      // One at a time: a page has one scheduled navigation, and a later one would replace the refresh.
      const topSetters = ${JSON.stringify(Array.from({ length: 5 }, (_, i) => topSetter(i)))};
      setTimeout(() => topSetters.forEach((src) => document.body.append(Object.assign(document.createElement("iframe"), { src }))), 800);
      setTimeout(() => document.getElementById("post").submit(), 1000);
      setTimeout(() => document.getElementById("get").submit(), 1100);
      setTimeout(() => window.open('${foreign}/popup'), 1200);
      setTimeout(() => {
        const loop = setInterval(() => { location.href = '${foreign}/loop-' + n++; }, 20);
        setTimeout(() => { clearInterval(loop); window.loopDone = true; }, 2000);
      }, 1500);
      document.getElementById("opener").addEventListener("click", () => {
        for (let i = 0; i < 50; i++) window.open('${foreign}/opened-' + i);
      });
      document.addEventListener("click", () => {
        for (let i = 0; i < 20; i++) setTimeout(() => { location.href = '${foreign}/burst-' + i; }, 50 * i);
      });
      window.loopTurns = () => n;
    </script></body></html>`;
}

async function mapWindow() {
  await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, 10000);
  return (await driver.getAllWindowHandles()).find((handle) => handle !== main);
}

describe("the map window's hand-overs to the browser", () => {
  test("a page moving itself, its frames, a refresh, forms and window.open: the browser is asked nothing", async () => {
    const untouchedOrigin = `https://localhost:${untouched.address().port}`;
    await addFault(site, { path: "/map", body: hostileMap(foreign, untouchedOrigin), contentType: "text/html; charset=utf-8" });
    await driver.findElement(By.id("open-map")).click();
    await driver.switchTo().window(await mapWindow());
    await waitFor(driver, "return window.loopDone === true", 15000);
    assert.ok((await driver.executeScript("return window.loopTurns()")) > 50);
    await sleep(1000);
    assert.deepEqual(browser.opened(), []);
    assert.equal(await driver.executeScript("return location.href"), `${site.origin}/map`);
  });

  test("one click of the player's on a link: exactly one hand-over, its address", async () => {
    const [x, y] = await driver.executeScript(
      "const r = document.getElementById('real-link').getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
    );
    clickInWindow(findWindow("карта"), [x, y]);
    await driver.wait(async () => browser.opened().length > 0, 5000);
    await sleep(2000);
    assert.deepEqual(browser.opened(), [`${foreign}/clicked`]);
    assert.equal(await driver.executeScript("return location.href"), `${site.origin}/map`);
  });

  const centreOf = (id) =>
    driver.executeScript(
      "const r = document.getElementById(arguments[0]).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]",
      id,
    );

  test("one click of the player's that calls window.open 50 times: exactly one hand-over, the first address", async () => {
    const before = browser.opened().length;
    clickInWindow(findWindow("карта"), await centreOf("opener"));
    await driver.wait(async () => browser.opened().length > before, 5000);
    await sleep(2000);
    assert.deepEqual(browser.opened().slice(before), [`${foreign}/opened-0`]);
    assert.equal((await driver.getAllWindowHandles()).length, 2, "no further window");
    assert.equal(await driver.executeScript("return location.href"), `${site.origin}/map`);
  });

  test("a click on a link to a foreign host hands it over without the launcher contacting that host", async () => {
    const before = browser.opened().length;
    clickInWindow(findWindow("карта"), await centreOf("untouched-link"));
    await driver.wait(async () => browser.opened().length > before, 5000);
    await sleep(2000);
    assert.deepEqual(browser.opened().slice(before), [`https://localhost:${untouched.address().port}/never`]);
    assert.equal(untouchedConnections, 0, "no connection reached the foreign host");
  });
});

// A crash ends the driver's session, so from here on the windows are found and clicked with xdotool, and a loaded
// map is seen in the site's request log.
describe("a map window whose page died", () => {
  const mapRequests = async () =>
    JSON.parse(await control(site, "/__control/requests")).filter((r) => r.target === "/map").length;
  const mapProcess = () => webProcesses(driver).find((pid) => pid !== mainProcess);

  async function until(check, seconds) {
    for (let i = 0; i < seconds * 10; i++) {
      if (await check()) return true;
      await sleep(100);
    }
    return false;
  }

  test("loads the map again, three times a minute, then closes; the next \"Карта\" opens a fresh one", async () => {
    await resetSite(site);
    await mapInOwnWindow();
    for (let crash = 1; crash <= 3; crash++) {
      const dead = mapProcess();
      const asked = await mapRequests();
      process.kill(dead, "SIGKILL");
      assert.ok(
        await until(async () => (await mapRequests()) > asked && mapProcess() && mapProcess() !== dead, 10),
        `the map loaded again after crash ${crash}`,
      );
      assert.ok(findWindow("карта"), "the same window stays");
    }
    process.kill(mapProcess(), "SIGKILL");
    assert.ok(await until(() => !findWindow("карта"), 5), "past the budget the window closes");
    assert.deepEqual(webProcesses(driver), [mainProcess]);

    const asked = await mapRequests();
    clickInWindow(findWindow("^Velmora$"), mapButton);
    assert.ok(await until(async () => findWindow("карта") && (await mapRequests()) > asked, 10), "a fresh map window");
  });
});
