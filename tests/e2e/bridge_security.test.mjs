// Only the launcher's own top-level page reaches the commands: not a frame of the community site inside it, not a
// second window showing an outside page. Neither can move, reload or crash the window, download into the player's
// folders or read the player's pictures. Files outside the two asset folders stay out of reach.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { inPage, invokeFromPage, launcherWindow, waitForStart } from "./harness.mjs";

let folders;
let site;
let driver;

// A 1 × 1 PNG.
const png = Buffer.from(
  "89504e470d0a1a0a0000000d4948445200000001000000010806000000" +
    "1f15c4890000000d49444154789c6360f8cf00000301010018dd8db00000000049454e44ae426082",
  "hex",
);

const settingsFile = () => join(folders.config, "Velmora", "settings.json");

launcherWindow({ ready: (window) => ({ folders, site, driver } = window) });

// A page of the community site that tries every way it has to reach the launcher's commands, each asking to turn
// the sparks off, and reports what it saw to whoever framed it. Served by the substitute site as a replaced body.
const hostilePage = `<!doctype html><meta charset="utf-8"><script>
  const seen = {};
  const request = JSON.stringify({ id: 9001, message: { kind: "invoke", name: "update_settings",
                                                         args: JSON.stringify({ patch: { embers: false } }) } });
  try {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmora;
    seen.handler = handler ? "present" : "absent";
    if (handler) handler.postMessage(request);
  } catch (e) { seen.handler = "threw"; }
  try {
    parent.document.dispatchEvent(new CustomEvent("velmora:request", { detail: request }));
    seen.parentEvents = "dispatched";
  } catch (e) { seen.parentEvents = "refused"; }
  try {
    parent.velmora.invoke("update_settings", { patch: { embers: false } });
    seen.parentInterface = "called";
  } catch (e) { seen.parentInterface = "refused"; }
  try {
    document.dispatchEvent(new CustomEvent("velmora:request", { detail: request }));
    seen.ownEvents = "dispatched";
  } catch (e) { seen.ownEvents = "threw"; }
  seen.ownInterface = typeof window.velmora;
  parent.postMessage({ hostile: seen }, "*");
</script>`;

const hostileUrl = () =>
  `${site.origin}/map?embed=launcher&fault=${encodeURIComponent(
    JSON.stringify({ body: hostilePage, contentType: "text/html; charset=utf-8" }),
  )}`;

async function assertSparksStillOn() {
  await new Promise((r) => setTimeout(r, 1000));
  assert.ok(!existsSync(settingsFile()), "no command may have written the settings");
  const view = await invokeFromPage(driver, "get_state");
  assert.equal(view.value.settings.embers, true);
}

describe("the command bridge", () => {
  test("a frame of the community site inside the page cannot call a command", async () => {
    const seen = await inPage(
      driver,
      `const frameElement = document.createElement('iframe');
       const report = new Promise((resolve) => addEventListener('message', (e) => e.data && e.data.hostile && resolve(e.data.hostile)));
       frameElement.src = args[0];
       document.querySelector('section[data-page="home"]').append(frameElement);
       return report;`,
      hostileUrl(),
    );
    assert.deepEqual(seen, {
      handler: "absent",
      parentEvents: "refused",
      parentInterface: "refused",
      ownEvents: "dispatched",
      ownInterface: "undefined",
    });
    await assertSparksStillOn();
  });

  test("a second window showing an outside page has no bridge and gets none of the launcher's files", async () => {
    const main = await driver.getWindowHandle();
    await driver.switchTo().newWindow("window");
    try {
      await driver.get(hostileUrl());
      const reach = await driver.executeScript(
        "return [typeof window.velmora, typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velmora)]",
      );
      assert.deepEqual(reach, ["undefined", "undefined"]);
      await driver.executeScript(
        `document.dispatchEvent(new CustomEvent("velmora:request", { detail: JSON.stringify({ id: 1,
           message: { kind: "invoke", name: "update_settings", args: JSON.stringify({ patch: { embers: false } }) } }) }));`,
      );

      await driver.get("velmora://app/index.html");
      const page = await driver.executeScript("return [document.body ? document.body.textContent.trim() : '', typeof window.velmora]");
      assert.deepEqual(page, ["Forbidden", "undefined"]);
    } finally {
      await driver.close();
      await driver.switchTo().window(main);
    }
    await assertSparksStillOn();
  });

  test("the launcher's own page can (the checks above are not vacuous)", async () => {
    const answer = await invokeFromPage(driver, "update_settings", { patch: { embers: false } });
    assert.equal(answer.ok, true);
    assert.ok(existsSync(settingsFile()));
    await invokeFromPage(driver, "update_settings", { patch: { embers: true } });
  });
});

describe("the page's policy", () => {
  test("refuses inline scripts, network connections and frames from any origin but the site's", async () => {
    const outcome = await inPage(
      driver,
      `const seen = [];
       const listener = (e) => seen.push(e.effectiveDirective);
       document.addEventListener('securitypolicyviolation', listener);
       const inline = document.createElement('script');
       inline.textContent = 'window.inlineRan = true;';
       document.body.append(inline);
       const fetched = await fetch('velmora://app/index.html').then(() => 'fetched', () => 'refused');
       let framed = 'nothing';
       const onMessage = (e) => { if (e.data && e.data.hostile) framed = 'the frame ran'; };
       addEventListener('message', onMessage);
       const elsewhere = document.createElement('iframe');
       elsewhere.src = args[0];
       document.body.append(elsewhere);
       await new Promise((r) => setTimeout(r, 2000));
       removeEventListener('message', onMessage);
       document.removeEventListener('securitypolicyviolation', listener);
       elsewhere.remove();
       return { seen: [...new Set(seen)].sort(), fetched, inlineRan: window.inlineRan === true, framed };`,
      hostileUrl().replace("//127.0.0.1:", "//localhost:"),
    );
    assert.deepEqual(outcome, {
      seen: ["connect-src", "frame-src", "script-src-elem"],
      fetched: "refused",
      inlineRan: false,
      framed: "nothing",
    });
  });

  test("the window does not leave the packaged page, even for the site", async () => {
    await driver.executeScript("location.href = arguments[0]", `${site.origin}/map`);
    await new Promise((r) => setTimeout(r, 1500));
    assert.equal(await driver.getCurrentUrl(), "velmora://app/index.html");
    await waitForStart(driver);
  });
});

describe("the asset route", () => {
  test("serves regular files directly inside the screenshot and thumbnail folders, and nothing else", async () => {
    const outside = join(folders.root, "outside");
    mkdirSync(outside);
    mkdirSync(join(folders.screenshots, "sub"));
    for (const file of [
      join(folders.screenshots, "shot.png"),
      join(folders.thumbnails, "thumb.png"),
      join(folders.screenshots, "sub", "nested.png"),
      join(outside, "secret.png"),
    ]) {
      writeFileSync(file, png);
    }
    symlinkSync(join(outside, "secret.png"), join(folders.screenshots, "link-out.png"));
    symlinkSync(outside, join(folders.screenshots, "folder-out"));

    const cases = [
      ["a screenshot", join(folders.screenshots, "shot.png"), "loaded"],
      ["a thumbnail", join(folders.thumbnails, "thumb.png"), "loaded"],
      ["a file in a subfolder", join(folders.screenshots, "sub", "nested.png"), "refused"],
      ["a file outside", join(outside, "secret.png"), "refused"],
      ["a way out through ..", `${folders.screenshots}/../outside/secret.png`, "refused"],
      ["a link leading out", join(folders.screenshots, "link-out.png"), "refused"],
      ["a file behind a folder link", join(folders.screenshots, "folder-out", "secret.png"), "refused"],
      ["the folder itself", folders.screenshots, "refused"],
      ["a missing file", join(folders.screenshots, "missing.png"), "refused"],
      ["a relative path", "Pictures/Vintagestory/shot.png", "refused"],
    ];
    const results = await inPage(
      driver,
      `const load = (url) => new Promise((resolve) => {
         const image = new Image();
         image.onload = () => resolve('loaded'); image.onerror = () => resolve('refused');
         image.src = url;
       });
       const urls = args[0].map((path) => window.velmora.assetUrl(path));
       urls.push('velmora://asset/%2e%2e%2f%2e%2e%2fetc%2fpasswd', 'velmora://asset/' + args[1] + '%00.png');
       return Promise.all(urls.map(load));`,
      cases.map(([, path]) => path),
      encodeURIComponent(join(folders.screenshots, "shot.png")),
    );
    assert.deepEqual(
      results,
      [...cases.map(([, , expected]) => expected), "refused", "refused"],
      cases.map(([name], i) => `${name}: ${results[i]}`).join("; "),
    );
  });
});

// A page of the community site answering with `fault` (a replaced body, status or headers of the substitute site).
const siteUrl = (fault) => `${site.origin}/map?embed=launcher&fault=${encodeURIComponent(JSON.stringify(fault))}`;
const sitePage = (html) => siteUrl({ body: `<!doctype html><meta charset="utf-8">${html}`, contentType: "text/html; charset=utf-8" });

// Frames `url` in the home page for a while, as the map page frames the site, then takes the frame away.
async function frameFor(url, ms = 1500) {
  await driver.executeScript(
    `const frame = document.createElement('iframe');
     frame.className = 'test-frame';
     frame.src = arguments[0];
     document.querySelector('section[data-page="home"]').append(frame);`,
    url,
  );
  await sleep(ms);
  await driver.executeScript("document.querySelectorAll('.test-frame').forEach((f) => f.remove())").catch(() => {});
}

// The address of the top document when it is still the one marked by markPage, or what happened instead.
const markPage = () => driver.executeScript("window.stillHere = true");
const markedPage = () =>
  driver.executeScript("return window.stillHere === true ? location.href : 'another document: ' + location.href").catch(
    (error) => `no answer: ${error.message}`,
  );

describe("a frame of the site", () => {
  test("cannot move or reload the top document, whatever address it sends it to", async () => {
    const targets = [
      "velmora://app/",
      "velmora://app/%69ndex.html",
      "velmora://app/assets/logo.png",
      "velmora://app/missing.html",
      "velmora://app/index.html?x",
      "velmora://app/index.html",
      `${site.origin}/map`,
      "about:blank",
    ];
    const outcome = [];
    for (const target of targets) {
      await markPage();
      await frameFor(sitePage(`<script>top.location = ${JSON.stringify(target)};</script>`));
      outcome.push([target, await markedPage()]);
    }
    assert.deepEqual(outcome, targets.map((target) => [target, "velmora://app/index.html"]));
    assert.equal((await invokeFromPage(driver, "get_state")).ok, true);
  });

  test("cannot read the player's pictures through the asset route", async () => {
    const picture = join(folders.screenshots, "framed.png");
    writeFileSync(picture, png);
    // The address a page of another origin can build; the packaged page's own carries a key it never sees.
    const url = `velmora://asset/${encodeURIComponent(picture)}`;
    const seen = await inPage(
      driver,
      `const report = new Promise((resolve) => addEventListener('message', (e) => e.data && e.data.assets && resolve(e.data.assets)));
       const frameElement = document.createElement('iframe');
       frameElement.className = 'test-frame';
       frameElement.src = args[0];
       document.body.append(frameElement);
       const seen = await report;
       frameElement.remove();
       return seen;`,
      sitePage(`<script>
        const load = (src, policy) => new Promise((resolve) => {
          const image = new Image();
          if (policy) image.referrerPolicy = policy;
          image.onload = () => resolve('loaded ' + image.naturalWidth);
          image.onerror = () => resolve('refused');
          image.src = src;
        });
        Promise.all([load(${JSON.stringify(url)}), load(${JSON.stringify(url)}, 'no-referrer'),
                     load(${JSON.stringify(url)}, 'unsafe-url')])
          .then((assets) => parent.postMessage({ assets }, '*'));
      </script>`),
    );
    assert.deepEqual(seen, ["refused", "refused", "refused"]);
    const own = await inPage(
      driver,
      `return new Promise((resolve) => {
         const image = new Image();
         image.onload = () => resolve('loaded ' + image.naturalWidth);
         image.onerror = () => resolve('refused');
         image.src = window.velmora.assetUrl(args[0]);
       });`,
      picture,
    );
    assert.equal(own, "loaded 1", "the packaged page itself still gets the picture");
  });
});

describe("downloads", () => {
  const attachment = () =>
    siteUrl({
      body: "not for the player's folders",
      contentType: "application/octet-stream",
      headers: { "Content-Disposition": 'attachment; filename="dropped.bin"' },
    });
  const unshowable = () => siteUrl({ body: "bytes", contentType: "application/x-velmora-unknown" });
  const downloadLink = (url) =>
    `<a id="get" download="dropped-link.bin" href="${url}">get</a><script>document.getElementById('get').click();</script>`;

  test("nothing a frame of the site does writes a file", async () => {
    await frameFor(attachment());
    await frameFor(sitePage(`<script>location.href = ${JSON.stringify(unshowable())};</script>`));
    await frameFor(sitePage(downloadLink(`${site.origin}/map?embed=launcher`)));
    await sleep(1000);
    assert.deepEqual(readdirSync(folders.downloads), []);
    assert.equal(await markedPage(), "velmora://app/index.html");
  });

  test("nothing a page in a second window does writes a file", async () => {
    const main = await driver.getWindowHandle();
    await driver.switchTo().newWindow("window");
    try {
      await driver.get(attachment()).catch(() => {});
      await driver.get(unshowable()).catch(() => {});
      await driver.get(sitePage(downloadLink(attachment()))).catch(() => {});
      await sleep(1500);
    } finally {
      await driver.close();
      await driver.switchTo().window(main);
    }
    assert.deepEqual(readdirSync(folders.downloads), []);
  });
});
