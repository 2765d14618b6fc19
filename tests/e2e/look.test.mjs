// How the window looks where it must: the cosmetics panel animates only while the player can see it, and a toast
// never covers an article's last line, at the smallest window and at a large one.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { inPage, launcherWindow, startTracked } from "./harness.mjs";
import { waitFor } from "./site_support.mjs";

let display;
let folders;
let driver;
let xWindow;

launcherWindow({
  game: false,
  ready: (window) => {
    ({ display, folders, driver } = window);
    xWindow = xdotool("search", "--sync", "--onlyvisible", "--name", "^Velmora$").split("\n")[0];
    xdotool("windowactivate", "--sync", xWindow);
  },
});

function xdotool(...args) {
  return execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display }, timeout: 10000 }).toString().trim();
}

async function screenshot(name) {
  const folder = process.env.VELMORA_SCREENSHOT_DIR;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name), Buffer.from(await driver.takeScreenshot(), "base64"));
}

const detailShows = () =>
  driver.executeScript(`const d = document.getElementById("shop-detail");
    const shown = (img) => getComputedStyle(img).display !== "none";
    return shown(d.querySelector(".shop-animation")) ? "animation" : shown(d.querySelector(".shop-poster")) ? "poster" : "nothing";`);
const waitForDetail = (what) =>
  driver.wait(async () => (await detailShows()) === what, 5000, `the panel shows the ${what}`).then(() => true);

test("the cosmetics panel animates while the window is seen and focused, and shows the poster otherwise", async () => {
  await inPage(driver, 'frame.showPage("cosmetics");');
  assert.equal(await waitForDetail("animation"), true);
  await screenshot("cosmetics-1600x1000.png");

  // Another window takes the focus.
  startTracked("xmessage", ["-title", "other-window", "other window"], { env: { ...process.env, DISPLAY: display } });
  const otherWindow = xdotool("search", "--sync", "--name", "^other-window$").split("\n")[0];
  xdotool("windowactivate", "--sync", otherWindow);
  assert.equal(await waitForDetail("poster"), true);
  xdotool("windowactivate", "--sync", xWindow);
  assert.equal(await waitForDetail("animation"), true);

  // The window minimised.
  await driver.manage().window().minimize();
  assert.equal(await waitForDetail("poster"), true);
  await driver.manage().window().setRect({ width: 1600, height: 1000 });
  xdotool("windowactivate", "--sync", xWindow);
  assert.equal(await waitForDetail("animation"), true);
});

// The last line of the shown article and the toast, as rectangles in the window, with the article scrolled to its
// end; and whether that line is inside the article's visible box.
const lastLineAndToast = () =>
  driver.executeScript(`const view = document.getElementById("news-article");
    view.scrollTop = view.scrollHeight;
    const walker = document.createTreeWalker(view, NodeFilter.SHOW_TEXT,
      { acceptNode: (n) => n.textContent.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP });
    let last = null;
    while (walker.nextNode()) last = walker.currentNode;
    const range = document.createRange();
    range.selectNodeContents(last);
    const lines = range.getClientRects();
    const line = lines[lines.length - 1];
    const toast = document.getElementById("toast").getBoundingClientRect();
    const box = view.getBoundingClientRect();
    const plain = (r) => ({ left: r.left, right: r.right, top: r.top, bottom: r.bottom });
    return { line: plain(line), toast: plain(toast), inView: line.bottom <= box.bottom && line.top >= box.top };`);

test("a toast leaves the article's last line readable, at the smallest window and a large one", async () => {
  await driver.findElement(By.css('.nav [data-target="news"]')).click();
  await waitFor(driver, `const b = document.querySelector("#news-article .article-body");
    return b && !b.textContent.includes("Загружаем") && b.textContent.trim() !== ""`);
  for (const [width, height] of [[1080, 660], [1600, 1000]]) {
    await driver.manage().window().setRect({ width, height });
    await sleep(600);
    // A failure naming a path: two lines at the toast's widest.
    await inPage(driver, "frame.toast(args[0]);",
      "Не удалось открыть /home/player/.config/Velmora/profiles/main/launcher-game-output.log: нет приложения для этого типа файлов");
    await sleep(400);
    const { line, toast, inView } = await lastLineAndToast();
    assert.ok(toast.bottom - toast.top > 60, "the toast has two lines");
    assert.equal(inView, true, `the last line is in view at ${width}x${height}`);
    const apart = line.bottom <= toast.top || line.right <= toast.left || line.left >= toast.right;
    assert.ok(apart, `at ${width}x${height} the toast ${JSON.stringify(toast)} covers the last line ${JSON.stringify(line)}`);
    await screenshot(`news-toast-${width}x${height}.png`);
  }
});
