// The screenshot viewer with pictures far larger than the screen, in the real launcher window: a huge screenshot is
// shown as a copy fitted into twice the screen, one too large to decode shows a message instead of a blank, and one
// that fits is shown itself.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { deflateSync, crc32 } from "node:zlib";
import { By, Key } from "selenium-webdriver";
import { buildFolder, launcherWindow } from "./harness.mjs";

const repository = new URL("../..", import.meta.url).pathname;

// A PNG whose header claims side × side RGB pixels, with a few kilobytes of zero rows as its data.
function pngClaiming(side) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.alloc(1 << 20))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const BIG = "2026-12-01_10-00-00.jpg";
const HUGE = "2026-11-30_10-00-00.png";
let SMALL;
let folders;
let driver;

launcherWindow({
  game: false,
  prepare(folders) {
    execFileSync(join(repository, "tools/game/make-screenshots.sh"), [folders.screenshots, "1", "1600x900"]);
    [SMALL] = readdirSync(folders.screenshots);
    // 8000 × 4500, five times the small one.
    execFileSync("vips", ["resize", join(folders.screenshots, SMALL), join(folders.screenshots, BIG), "5"]);
    writeFileSync(join(folders.screenshots, HUGE), pngClaiming(30000));
    const day = 86400;
    const now = Date.now() / 1000;
    utimesSync(join(folders.screenshots, BIG), now, now);
    utimesSync(join(folders.screenshots, HUGE), now - day, now - day);
    utimesSync(join(folders.screenshots, SMALL), now - 2 * day, now - 2 * day);
  },
  ready: (window) => ({ folders, driver } = window),
});

const viewer = () =>
  driver.executeScript(`const image = document.getElementById('shot-image');
    const message = document.getElementById('shot-message');
    return { line: document.getElementById('shot-name').textContent, src: image.getAttribute('src'),
             width: image.naturalWidth, height: image.naturalHeight, message: message.hidden ? null : message.textContent,
             screen: [screen.width * devicePixelRatio, screen.height * devicePixelRatio] };`);

const assetUrl = (path) => driver.executeScript("return window.velmora.assetUrl(arguments[0])", path);

async function saveWindowPicture(name) {
  const folder = join(buildFolder, "e2e-pictures");
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name), await driver.takeScreenshot(), "base64");
}

describe("screenshot viewer", () => {
  test("a picture larger than twice the screen is shown fitted into it", async () => {
    await driver.findElement(By.css('.nav [data-target="screenshots"]')).click();
    await driver.wait(async () => driver.executeScript("return document.querySelectorAll('.shot-tile').length === 3"),
      10000);
    await driver.findElement(By.css('#shots-grid .shot-tile[data-index="0"]')).click();
    await driver.wait(async () => (await viewer()).width > 0, 60000);
    const state = await viewer();
    assert.equal(state.line, `${BIG} · 1 из 3`);
    assert.deepEqual(state.screen, [1600, 1000]);
    assert.deepEqual([state.width, state.height], [3200, 1800]);
    assert.equal(state.message, null);
    const cached = readdirSync(folders.thumbnails).find((name) => name.endsWith(".3200x2000.jpg"));
    assert.ok(cached, readdirSync(folders.thumbnails).join(", "));
    assert.equal(state.src, await assetUrl(join(folders.thumbnails, cached)));
  });

  test("a picture too large to decode shows a message instead of a blank", async () => {
    await driver.findElement(By.id("shot-viewer")).sendKeys(Key.ARROW_RIGHT);
    await driver.wait(async () => (await viewer()).message !== null, 30000);
    const state = await viewer();
    assert.equal(state.line, `${HUGE} · 2 из 3`);
    assert.equal(state.message, "Не удалось показать скриншот: изображение 30000×30000 слишком велико");
    assert.equal(state.src, null);
    assert.equal(await driver.findElement(By.id("shot-message")).isDisplayed(), true);
    await saveWindowPicture("screenshot-viewer-too-large.png");
  });

  test("a picture that fits is shown itself, and the message goes", async () => {
    await driver.findElement(By.id("shot-next")).click();
    await driver.wait(async () => (await viewer()).width > 0, 30000);
    const state = await viewer();
    assert.equal(state.line, `${SMALL} · 3 из 3`);
    assert.equal(state.src, await assetUrl(join(folders.screenshots, SMALL)));
    assert.deepEqual([state.width, state.height], [1600, 900]);
    assert.equal(state.message, null);
  });
});
