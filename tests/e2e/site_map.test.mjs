// The map: embedded when the site's policy names the launcher's page, else in its own window without the site's
// chrome. Neither the frame nor the window reaches a command; a foreign link from the window opens in the browser.
import assert from "node:assert/strict";
import { once } from "node:events";
import { existsSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { inPage, invokeFromPage, launcherWindow } from "./harness.mjs";
import { addFault, control, fakeBrowser, resetSite, waitFor } from "./site_support.mjs";

let folders;
let site;
let browser;
let driver;
let main;

launcherWindow({
  game: false,
  prepare(folders) {
    browser = fakeBrowser(folders);
  },
  ready: async (window) => {
    ({ folders, site, driver } = window);
    main = await driver.getWindowHandle();
  },
});

const settingsFile = () => join(folders.config, "Velmora", "settings.json");

// A page that tries every way to reach the launcher's commands (each would turn the sparks off) and tells its
// parent what it saw.
const hostilePage = `<!doctype html><meta charset="utf-8"><body class="embed"><script>
  const seen = {};
  const request = JSON.stringify({ id: 9001, message: { kind: "invoke", name: "update_settings",
                                                         args: JSON.stringify({ patch: { embers: false } }) } });
  try {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmora;
    seen.handler = handler ? "present" : "absent";
    if (handler) handler.postMessage(request);
  } catch (e) { seen.handler = "threw"; }
  try { parent.document.dispatchEvent(new CustomEvent("velmora:request", { detail: request })); seen.parentEvents = "dispatched"; }
  catch (e) { seen.parentEvents = "refused"; }
  try { parent.velmora.invoke("update_settings", { patch: { embers: false } }); seen.parentInterface = "called"; }
  catch (e) { seen.parentInterface = "refused"; }
  try { top.location.href = "velmora://app/index.html#taken"; seen.topNavigation = "asked"; } catch (e) { seen.topNavigation = "refused"; }
  seen.ownInterface = typeof window.velmora;
  window.seen = seen;
  parent.postMessage({ hostile: seen }, "*");
</script>`;

async function assertNoCommandRan() {
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok(!existsSync(settingsFile()), "no command may have written the settings");
  assert.equal((await invokeFromPage(driver, "get_state")).value.settings.embers, true);
}

async function otherWindow() {
  await driver.wait(async () => (await driver.getAllWindowHandles()).length === 2, 10000);
  return (await driver.getAllWindowHandles()).find((handle) => handle !== main);
}

describe("the embedded map", () => {
  test("the site's policy names the launcher: the map page shows it in a sandboxed frame", async () => {
    await driver.findElement(By.id("open-map")).click();
    await waitFor(driver, "return document.body.dataset.page === 'map'");
    const frame = await driver.executeScript(
      "const f = document.getElementById('map-frame'); return [f.getAttribute('src'), f.getAttribute('sandbox'), document.getElementById('open-map').classList.contains('current')]",
    );
    assert.deepEqual(frame, [`${site.origin}/map?embed=launcher`, "allow-scripts allow-same-origin", true]);
    await driver.switchTo().frame(driver.findElement(By.id("map-frame")));
    await waitFor(driver, "return document.readyState === 'complete' && !!document.getElementById('world-map')");
    assert.equal(await driver.executeScript("return document.body.className"), "embed");
    await driver.switchTo().defaultContent();

    // Unloaded (before a game starts): an empty frame and the home page, "Карта" no longer marked; the next click
    // asks the site again.
    await inPage(driver, "const map = await import('./map.js'); map.releaseMap();");
    assert.deepEqual(
      await driver.executeScript("return [document.getElementById('map-frame').hasAttribute('src'), document.body.dataset.page, [...document.querySelectorAll('.nav .current')].map((e) => e.textContent)]"),
      [false, "home", ["Главная"]],
    );

    // Leaving the map page for any other page unloads it too.
    await driver.findElement(By.id("open-map")).click();
    await waitFor(driver, "return document.getElementById('map-frame').hasAttribute('src')");
    await driver.findElement(By.css('.nav [data-target="news"]')).click();
    assert.deepEqual(
      await driver.executeScript("const f = document.getElementById('map-frame'); return [f.hasAttribute('src'), f.contentWindow.location.href]"),
      [false, "about:blank"],
    );
  });

  test("a link in the map frame to a foreign host: refused, and the launcher contacts nothing", async () => {
    let connections = 0;
    const foreign = createServer((socket) => {
      connections++;
      socket.destroy();
    });
    foreign.listen(0, "127.0.0.1");
    await once(foreign, "listening");
    try {
      const away = `https://localhost:${foreign.address().port}/never`;
      await addFault(site, {
        path: "/map",
        contentType: "text/html; charset=utf-8",
        body: `<!doctype html><meta charset="utf-8"><body class="embed"><a id="away" href="${away}">чужой сайт</a>`,
      });
      await driver.findElement(By.id("open-map")).click();
      await driver.switchTo().frame(driver.findElement(By.id("map-frame")));
      await waitFor(driver, "return !!document.getElementById('away')");
      await driver.findElement(By.id("away")).click();
      await new Promise((r) => setTimeout(r, 2000));
      assert.equal(await driver.executeScript("return location.href"), `${site.origin}/map?embed=launcher`);
      await driver.switchTo().defaultContent();
      assert.equal(connections, 0, "no connection reached the foreign host");
    } finally {
      await driver.switchTo().defaultContent();
      foreign.close();
      await inPage(driver, "const map = await import('./map.js'); map.releaseMap();");
      await resetSite(site);
    }
  });

  test("a site page in the map frame can call no command and cannot take the window", async () => {
    await addFault(site, { path: "/map", body: hostilePage, contentType: "text/html; charset=utf-8" });
    await driver.executeScript(
      "window.hostileReport = new Promise((resolve) => addEventListener('message', (e) => e.data && e.data.hostile && resolve(e.data.hostile)))",
    );
    await driver.findElement(By.id("open-map")).click();
    const seen = await inPage(driver, "return await window.hostileReport;");
    assert.deepEqual(seen, {
      handler: "absent",
      parentEvents: "refused",
      parentInterface: "refused",
      topNavigation: "refused",
      ownInterface: "undefined",
    });
    await assertNoCommandRan();
    assert.equal(await driver.getCurrentUrl(), "velmora://app/index.html");
    await inPage(driver, "const map = await import('./map.js'); map.releaseMap();");
    await resetSite(site);
  });
});

describe("the map window", () => {
  test("a policy without the launcher's origin: one window, the site's chrome hidden, no bridge", async () => {
    await control(site, `/__control/map-policy?value=${encodeURIComponent("frame-ancestors 'self'")}`);
    await driver.findElement(By.id("open-map")).click();
    const mapWindow = await otherWindow();
    assert.equal(await driver.executeScript("return document.body.dataset.page"), "home");
    assert.equal(await driver.executeScript("return document.getElementById('map-frame').hasAttribute('src')"), false);

    await driver.switchTo().window(mapWindow);
    await waitFor(driver, "return document.readyState === 'complete' && !!document.getElementById('world-map')");
    const look = await driver.executeScript(`
      const hidden = (s) => [...document.querySelectorAll(s)].every((e) => getComputedStyle(e).display === 'none');
      return {
        title: document.title, url: location.href,
        chromeHidden: ['#vl-page-loader', 'nav.navbar-top-new', '.top-container', '.footer', '.footer-spacer', '.color-overlay'].every(hidden),
        background: getComputedStyle(document.body).backgroundColor,
        paddingTop: getComputedStyle(document.body).paddingTop,
        bridge: [typeof window.velmora, typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmora)],
        size: [innerWidth, innerHeight],
      };`);
    assert.deepEqual(look, {
      title: "Карта мира — Velmora",
      url: `${site.origin}/map`,
      chromeHidden: true,
      background: "rgb(20, 11, 13)",
      paddingTop: "16px",
      bridge: ["undefined", "undefined"],
      size: [1240, 820],
    });

    // A second click raises the same window.
    await driver.switchTo().window(main);
    await driver.findElement(By.id("open-map")).click();
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal((await driver.getAllWindowHandles()).length, 2);
  });

  test("a foreign link opens in the browser and the window stays on the map", async () => {
    const mapWindow = await otherWindow();
    await driver.switchTo().window(mapWindow);
    const foreign = ["https://foreign.example/page?x=1", site.origin.replace("127.0.0.1", "localhost") + "/map"];
    for (const address of foreign) {
      await driver.executeScript(
        "const a = document.createElement('a'); a.id = 'foreign'; a.href = arguments[0]; a.textContent = 'ссылка'; a.style = 'position:fixed;top:40px;left:40px;z-index:9;padding:10px;background:#fff'; document.body.append(a);",
        address,
      );
      await driver.findElement(By.id("foreign")).click();
      await driver.wait(async () => browser.opened().includes(address), 5000);
      assert.equal(await driver.executeScript("return location.href"), `${site.origin}/map`);
      await driver.executeScript("document.getElementById('foreign').remove()");
      // One hand-over per gesture: the driver's clicks reach the page without a press in the window, so the window
      // counts them as gestures only a second apart.
      await new Promise((r) => setTimeout(r, 1100));
    }
    await driver.executeScript("location.href = arguments[0] + '/wiki/'", site.origin);
    await waitFor(driver, "return location.pathname === '/wiki/'");
    await driver.close();
    await driver.switchTo().window(main);
  });

  test("a hostile page in the map window can call no command", async () => {
    await addFault(site, { path: "/map", body: hostilePage, contentType: "text/html; charset=utf-8" });
    await driver.findElement(By.id("open-map")).click();
    const mapWindow = await otherWindow();
    await driver.switchTo().window(mapWindow);
    await waitFor(driver, "return !!window.seen");
    const seen = await driver.executeScript("return window.seen");
    assert.equal(seen.handler, "absent");
    assert.equal(seen.ownInterface, "undefined");
    assert.notEqual(await driver.executeScript("return location.protocol"), "velmora:");
    await driver.close();
    await driver.switchTo().window(main);
    await assertNoCommandRan();
  });
});
