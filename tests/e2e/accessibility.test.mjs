// axe-core over every page and state of the real window (pages, the screenshot viewer, both settings tabs, the
// cosmetics showcase, the server list and the questions open), at the smallest window and a large one, and again
// with the mouse resting on each kind of button shown: no violation anywhere. The embedded map's frame is
// the community site's page, not ours: it is left out, the page around it is checked.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";
import { waitFor } from "./site_support.mjs";

const repository = new URL("../..", import.meta.url).pathname;
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

let folders;
let driver;

launcherWindow({
  prepare(folders) {
    execFileSync(join(repository, "tools/game/make-screenshots.sh"), [folders.screenshots, "2", "320x180"]);
  },
  // With the script compiler on, axe's whole rule set takes a second or two per state instead of ten.
  env: { JSC_useJIT: "1" },
  ready: async (window) => {
    ({ folders, driver } = window);
    await driver.manage().setTimeouts({ script: 60000 });
    await driver.executeScript(axeSource);
  },
});

// Each violation as "rule: target (summary)", so that a failure says what to mend.
async function violations() {
  const found = await driver.executeAsyncScript(`const done = arguments[0];
    axe.run(document, { iframes: false, resultTypes: ["violations"] }).then(
      (result) => done(result.violations.flatMap((v) =>
        v.nodes.map((n) => v.id + ": " + n.target.join(" ") + " (" + n.failureSummary.replace(/\\s+/g, " ") + ")"))),
      (error) => done(["axe failed: " + error]));`);
  return found;
}

// Opens a question without waiting for its answer (the driver runs one script at a time).
const ask = (options) => driver.executeScript("import('./frame.js').then((frame) => frame.askAction(arguments[0]));", options);
const click = async (selector) => (await driver.findElement(By.css(selector))).click();
const page = (name) => inPage(driver, "frame.showPage(args[0]);", name);
const articleLoaded = (view) =>
  waitFor(driver, `const b = document.querySelector("${view} .article-body");
    return b && !b.textContent.includes("Загружаем") && b.textContent.trim() !== ""`);

// Every state, in the order the player would reach them; each step leaves the window in the state named.
const states = [
  ["home", async () => waitFor(driver, "return document.querySelectorAll('#home-news-list .news-item').length === 3")],
  ["news with an article", async () => {
    await click('.nav [data-target="news"]');
    await articleLoaded("#news-article");
  }],
  ["wiki with an article", async () => {
    await click('.nav [data-target="wiki"]');
    await waitFor(driver, "return document.querySelector('#wiki-tree details, #wiki-tree [data-wiki-slug]') !== null");
    // The tree fills a branch as it opens: branches are opened, level by level, until a page's link is there.
    await waitFor(driver, `if (document.querySelector('#wiki-tree [data-wiki-slug]')) return true;
      for (const branch of document.querySelectorAll('#wiki-tree details:not([open])')) branch.open = true;
      return false;`);
    await driver.executeScript("document.querySelector('#wiki-tree [data-wiki-slug]').click()");
    await articleLoaded("#wiki-article");
  }],
  ["rules", async () => {
    await click('.nav [data-target="rules"]');
    await articleLoaded("#rules-article");
  }],
  ["map", async () => {
    await click("#open-map");
    await waitFor(driver, "return document.body.dataset.page === 'map'");
  }],
  ["mods", async () => {
    await click('.nav [data-target="mods"]');
    await waitFor(driver, "return document.querySelector('#optional-mods .mods-install') !== null");
  }],
  ["screenshots", async () => {
    await click('.nav [data-target="screenshots"]');
    await waitFor(driver, "return document.querySelectorAll('#shots-grid button').length === 2");
  }],
  ["screenshot viewer", async () => {
    await click("#shots-grid button");
    await waitFor(driver, "return document.getElementById('shot-viewer').open");
  }],
  ["screenshot deletion question", async () => {
    await click("#shot-delete");
    await waitFor(driver, "return document.getElementById('ask').open");
  }],
  ["settings, launcher tab", async () => {
    await click("#ask-cancel");
    await click("#shot-close");
    await click('.nav [data-target="settings"]');
  }],
  ["settings, game tab", async () => {
    await click('[data-settings-tab="game"]');
    await waitFor(driver, "return document.querySelectorAll('#game-settings-list input, #game-settings-list select').length > 0");
  }],
  ["cosmetics", () => page("cosmetics")],
  ["server list open", async () => {
    await page("home");
    await click("#server-toggle");
  }],
  ["question with a dangerous third answer", async () => {
    await click("#server-toggle");
    await ask({ title: "Игра уже открыта", text: "Закройте игру.", ok: "Попробовать снова", extra: "Закрыть принудительно" });
    await waitFor(driver, "return document.getElementById('ask').open");
  }],
  ["notice with one button, and a toast", async () => {
    await click("#ask-cancel");
    await ask({ title: "Игра завершилась с ошибкой", text: "Подробности в журнале.", ok: "Понятно", cancel: false });
    await inPage(driver, 'frame.toast("Моды обновлены: 3");');
    await waitFor(driver, "return document.getElementById('ask').open");
  }],
];

const SIZES = [[1080, 660], [1600, 1000]];

// Each shown button, one of each kind (tag and classes) in the state, as a selector path the driver can find again.
const shownButtons = () =>
  driver.executeScript(`const kinds = new Set();
    const shown = [];
    for (const element of document.querySelectorAll("button, a.button, summary, [role=option]")) {
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || element.closest("[hidden], [inert], dialog:not([open])")) continue;
      if (document.querySelector("dialog[open]") && !element.closest("dialog[open]")) continue;
      const kind = element.localName + "." + [...element.classList].sort().join(".");
      if (kinds.has(kind)) continue;
      kinds.add(kind);
      shown.push(element);
    }
    return shown;`);

// The mouse resting on each button, its colours read as they settle (transitions off for the check: they end in
// the same colours).
async function hoverViolations() {
  await driver.executeScript(`const style = document.createElement("style");
    style.id = "axe-no-transitions";
    style.textContent = "*, *::before, *::after { transition: none !important; }";
    document.head.append(style);`);
  const found = [];
  for (const button of await shownButtons()) {
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest', inline: 'nearest' })", button);
    try {
      await driver.actions().move({ origin: button }).perform();
    } catch {
      continue;  // covered by another element (a toast over it): the mouse cannot rest there
    }
    found.push(...(await driver.executeAsyncScript(`const [button, done] = arguments;
      axe.run(button, { runOnly: { type: "rule", values: ["color-contrast"] }, resultTypes: ["violations"] }).then(
        (result) => done(result.violations.flatMap((v) => v.nodes.map((n) => "hover " + v.id + ": " + n.target.join(" ")))),
        (error) => done(["axe failed: " + error]));`, button)));
  }
  await driver.executeScript("document.getElementById('axe-no-transitions').remove()");
  await driver.actions().move({ x: 1, y: 1 }).perform();
  return found;
}

test("axe finds no violation on any page or state, at either size, with or without the mouse on a button", async () => {
  const report = [];
  for (const [name, reach] of states) {
    await driver.manage().window().setRect({ width: SIZES[1][0], height: SIZES[1][1] });
    await reach();
    for (const [width, height] of SIZES) {
      await driver.manage().window().setRect({ width, height });
      // Past the transitions (backdrop, toast), so that colours are read as they settle.
      await driver.sleep(900);
      for (const violation of await violations()) report.push(`${name} ${width}x${height}: ${violation}`);
      for (const violation of await hoverViolations()) report.push(`${name} ${width}x${height}: ${violation}`);
    }
  }
  assert.deepEqual(report, []);
});
