// The screenshots page in the real launcher window: real thumbnails made on demand and shown through the asset
// route, the full-size viewer, deleting after a confirmation, and the empty state.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, renameSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { extname, join } from "node:path";
import { describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { buildFolder, launcherWindow } from "./harness.mjs";

const repository = new URL("../..", import.meta.url).pathname;
const SHOTS = 12;

let folders;
let driver;

launcherWindow({
  game: false,
  prepare(folders) {
    execFileSync(join(repository, "tools/game/make-screenshots.sh"), [folders.screenshots, String(SHOTS), "1600x900"]);
    // The newest as grainy as a real one, so that it is larger than the files the window answers from memory.
    const newest = join(folders.screenshots, readdirSync(folders.screenshots).sort().reverse()[0]);
    const { atime, mtime } = statSync(newest);
    const grainy = `${newest}.grain${extname(newest)}`;
    execFileSync("convert", [newest, "-attenuate", "6", "+noise", "Uniform", "-quality", "100", grainy]);
    renameSync(grainy, newest);
    utimesSync(newest, atime, mtime);
  },
  ready: (window) => ({ folders, driver } = window),
});

const names = () => readdirSync(folders.screenshots).sort().reverse();
const byId = (id) => driver.findElement(By.id(id));
const viewerState = () =>
  driver.executeScript(`const image = document.getElementById('shot-image');
    return { open: document.getElementById('shot-viewer').open, line: document.getElementById('shot-name').textContent,
             src: image.getAttribute('src'), width: image.naturalWidth };`);

async function waitForThumbnails(count) {
  await driver.wait(
    async () =>
      driver.executeScript(`const pictures = [...document.querySelectorAll('#shots-grid .shot-thumb')];
        return pictures.length === ${count} && pictures.every((p) => p.complete && p.naturalWidth > 0);`),
    60000,
  );
}

async function saveWindowPicture(name) {
  const folder = join(buildFolder, "e2e-pictures");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name), await driver.takeScreenshot(), "base64");
}

describe("screenshots page", () => {
  test("the grid shows every screenshot, newest first, with thumbnails made on demand", async () => {
    await driver.findElement(By.css('.nav [data-target="screenshots"]')).click();
    await waitForThumbnails(SHOTS);
    const tiles = await driver.executeScript(`return [...document.querySelectorAll('#shots-grid .shot-tile')].map((t) => ({
        label: t.getAttribute('aria-label'), src: t.querySelector('img').getAttribute('src'),
        width: t.querySelector('img').naturalWidth, height: t.querySelector('img').naturalHeight }));`);
    assert.deepEqual(tiles.map((t) => t.label), names());
    for (const tile of tiles) {
      assert.match(tile.src, /^velmora:\/\/asset\/.*thumbnails/);
      assert.deepEqual([tile.width, tile.height], [480, 270]);
    }
    assert.equal(readdirSync(folders.thumbnails).length, SHOTS);
    assert.equal(await byId("shots-empty").isDisplayed(), false);
    await saveWindowPicture("screenshots-1280x780.png");
    await driver.manage().window().setRect({ width: 1080, height: 660 });
    await driver.wait(async () => driver.executeScript("return innerWidth === 1080 && innerHeight === 660"), 5000);
    await saveWindowPicture("screenshots-1080x660.png");
  });

  test("entering the page again shows the thumbnails from the listing at once", async () => {
    await driver.findElement(By.css('.nav [data-target="home"]')).click();
    await driver.findElement(By.css('.nav [data-target="screenshots"]')).click();
    await waitForThumbnails(SHOTS);
  });

  test("the viewer shows the full picture and steps round both ends", async () => {
    await driver.findElement(By.css('#shots-grid .shot-tile[data-index="0"]')).click();
    await driver.wait(async () => (await viewerState()).width > 0, 10000);
    let state = await viewerState();
    assert.equal(state.open, true);
    assert.equal(state.line, `${names()[0]} · 1 из ${SHOTS}`);
    // The asset route's address carries the window's per-run key: the page builds it through the bridge.
    const expected = await driver.executeScript("return window.velmora.assetUrl(arguments[0])",
      join(folders.screenshots, names()[0]));
    assert.match(expected, /^velmora:\/\/asset\/[0-9a-f]{32}\//);
    assert.equal(state.src, expected);
    assert.equal(state.width, 1600);
    assert.ok(statSync(join(folders.screenshots, names()[0])).size > 2 * 1024 * 1024);
    const decoded = await driver.executeAsyncScript(`const done = arguments[0];
      document.getElementById('shot-image').decode().then(() => done(true), (error) => done(String(error)));`);
    assert.equal(decoded, true, "the whole picture arrives and decodes");
    await saveWindowPicture("screenshots-viewer.png");

    await byId("shot-prev").click();
    assert.equal((await viewerState()).line, `${names()[SHOTS - 1]} · ${SHOTS} из ${SHOTS}`);
    await byId("shot-viewer").sendKeys(Key.ARROW_RIGHT);
    assert.equal((await viewerState()).line, `${names()[0]} · 1 из ${SHOTS}`);
    await byId("shot-next").click();
    assert.equal((await viewerState()).line, `${names()[1]} · 2 из ${SHOTS}`);
    await byId("shot-close").click();
    assert.equal((await viewerState()).open, false);
  });

  test("deleting asks first; confirmed, the file goes and the viewer moves to the new last one", async () => {
    const before = names();
    await driver.findElement(By.css(`#shots-grid .shot-tile[data-index="${SHOTS - 1}"]`)).click();
    await byId("shot-delete").click();
    assert.equal(await byId("ask-title").getText(), "Удалить скриншот?");
    assert.equal(
      await byId("ask-text").getText(),
      `Файл ${before[SHOTS - 1]} будет удалён без возможности восстановления.`,
    );
    await byId("ask-cancel").click();
    assert.equal((await viewerState()).line, `${before[SHOTS - 1]} · ${SHOTS} из ${SHOTS}`);
    assert.equal(names().length, SHOTS);

    await byId("shot-delete").click();
    await byId("ask-ok").click();
    await driver.wait(async () => (await viewerState()).line === `${before[SHOTS - 2]} · ${SHOTS - 1} из ${SHOTS - 1}`,
      10000);
    assert.equal(existsSync(join(folders.screenshots, before[SHOTS - 1])), false);
    assert.equal(await driver.executeScript("return document.querySelectorAll('#shots-grid .shot-tile').length"),
      SHOTS - 1);
    await byId("shot-close").click();
  });

  test("with no screenshots left the empty note shows", async () => {
    for (const name of names()) rmSync(join(folders.screenshots, name));
    await driver.findElement(By.css('.nav [data-target="home"]')).click();
    await driver.findElement(By.css('.nav [data-target="screenshots"]')).click();
    await driver.wait(async () => byId("shots-empty").isDisplayed(), 10000);
    assert.equal(await driver.executeScript("return document.querySelectorAll('#shots-grid .shot-tile').length"), 0);
    assert.equal(await byId("shots-empty").getText(), "Скриншотов пока нет. В игре они делаются клавишей F12.");
  });
});
