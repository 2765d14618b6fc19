// The window on screens of different sizes: it fits the work area (a small one becomes its minimum), the title bar's
// buttons and "Играть" stay in view while the navigation scrolls, and size, position and maximised state come back
// at the next start, fitted to the screen present. Screenshots go to VELMORA_SCREENSHOTS when it is set.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { launcherWindow, startLauncher, waitForStart } from "./harness.mjs";

const placementFile = (folders) => join(folders.config, "Velmora", "window.json");

async function screenshot(driver, name) {
  const folder = process.env.VELMORA_SCREENSHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), await driver.takeScreenshot(), "base64");
}

// Closes the window (which keeps its placement) and starts the launcher again over the same folders.
async function restart(window) {
  await window.driver.quit();
  window.driver = await startLauncher({
    display: window.display, folders: window.folders, deploymentFile: window.site.deploymentFile,
  });
  await waitForStart(window.driver);
  return window.driver;
}

const rectOf = (driver) => driver.manage().window().getRect();

// A navigation entry scrolled into the bar's view first, as the player's wheel or Tab brings it, then clicked.
async function clickNavigation(driver, target) {
  const link = await driver.findElement(By.css(`.nav [data-target="${target}"]`));
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'nearest', inline: 'nearest' })", link);
  await link.click();
}

async function checkLayout(driver, [width, height]) {
  const rect = await rectOf(driver);
  assert.ok(rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= width && rect.y + rect.height <= height,
    `${JSON.stringify(rect)} on ${width}×${height}`);
  const layout = await driver.executeScript(`
    const inView = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
    };
    return { buttons: ["window-minimize", "window-maximize", "window-close", "launch-button"].filter((id) => !inView(id)),
             viewport: [innerWidth, innerHeight] };`);
  assert.deepEqual(layout.buttons, [], "every one of these is in view");
  assert.deepEqual(layout.viewport, [rect.width, rect.height]);

  // The last navigation entry is reached (scrolled to, as the wheel or Tab does), in the bar's box, and opens its page.
  await clickNavigation(driver, "settings");
  const reached = await driver.executeScript(`
    const link = document.querySelector('.nav [data-target="settings"]').getBoundingClientRect();
    const nav = document.getElementById("nav").getBoundingClientRect();
    return [document.body.dataset.page, link.left >= nav.left - 1 && link.right <= nav.right + 1];`);
  assert.deepEqual(reached, ["settings", true]);
  await clickNavigation(driver, "home");
  return rect;
}

describe("a 683×384 work area (200 % on 1366×768)", () => {
  const window = launcherWindow({
    screen: "683x384",
    // Left large on a larger screen, far to the right of this one.
    prepare: (folders) => {
      mkdirSync(join(folders.config, "Velmora"), { recursive: true });
      writeFileSync(placementFile(folders), JSON.stringify({ width: 1600, height: 1000, x: 2500, y: 40, maximized: false }));
    },
  });

  test("the window is the work area, and the title bar, navigation and Играть work in it", async () => {
    const rect = await checkLayout(window.driver, [683, 384]);
    assert.deepEqual([rect.x, rect.y, rect.width, rect.height], [0, 0, 683, 384]);
    await screenshot(window.driver, "window-683x384");
  });
});

describe("a 1080×660 work area", () => {
  const window = launcherWindow({ screen: "1080x660" });

  test("the window takes its minimum, which is the whole screen", async () => {
    const rect = await checkLayout(window.driver, [1080, 660]);
    assert.deepEqual([rect.width, rect.height], [1080, 660]);
    await screenshot(window.driver, "window-1080x660");
  });
});

describe("a 1920×1080 work area", () => {
  const window = launcherWindow({ screen: "1920x1080" });

  test("the configured size, then size, position and maximised state kept between starts", async () => {
    let driver = window.driver;
    const first = await checkLayout(driver, [1920, 1080]);
    assert.deepEqual([first.width, first.height], [1280, 780]);
    await screenshot(driver, "window-1920x1080");

    await driver.manage().window().setRect({ x: 300, y: 200, width: 1400, height: 820 });
    await driver.wait(async () => (await rectOf(driver)).width === 1400, 5000);
    driver = await restart(window);
    const again = await rectOf(driver);
    assert.deepEqual([again.x, again.y, again.width, again.height], [300, 200, 1400, 820]);

    await driver.findElement(By.id("window-maximize")).click();
    await driver.wait(async () => (await rectOf(driver)).width === 1920, 5000);
    driver = await restart(window);
    await driver.wait(async () => (await rectOf(driver)).width === 1920, 5000);
    // Restored, it comes back to the size it had before it was maximised.
    await driver.findElement(By.id("window-maximize")).click();
    await driver.wait(async () => (await rectOf(driver)).width === 1400, 5000);
    assert.equal((await rectOf(driver)).height, 820);
  });
});
