// The Mods page in the real launcher window: the optional mod, adding through the GTK file picker, moving through
// the scope drop-down, deleting after the confirmation, with real files checked on disk.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";

let display;
let folders;
let driver;
let userMods;

// A mod archive made with zip(1): modinfo.json at its root.
function makeMod(folder, file, modInfo) {
  const work = join(folder, `${file}.d`);
  mkdirSync(work, { recursive: true });
  writeFileSync(join(work, "modinfo.json"), JSON.stringify(modInfo));
  execFileSync("zip", ["-q", "-j", join(folder, file), join(work, "modinfo.json")]);
  return join(folder, file);
}

const rowTexts = () =>
  driver.executeScript(
    "return [...document.querySelectorAll('#mods-list .mods-row')].map((r) => r.dataset.scope + '/' + r.dataset.file)",
  );

// On a timeout the failure names the rows shown and the last toast (a game running elsewhere on the machine makes
// every changing command answer game_running).
async function waitForRows(expected) {
  try {
    await driver.wait(async () => JSON.stringify(await rowTexts()) === JSON.stringify(expected), 10000);
  } catch (error) {
    const toast = await driver.executeScript("return document.getElementById('toast').textContent");
    throw new Error(`rows ${JSON.stringify(await rowTexts())}, toast "${toast}": ${error.message}`);
  }
}

async function screenshot(name) {
  const folder = process.env.VELMORA_SCREENSHOT_DIR;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, name), Buffer.from(await driver.takeScreenshot(), "base64"));
}

launcherWindow({
  ready: (window) => {
    ({ display, folders, driver } = window);
    userMods = join(folders.config, "Velmora", "user-mods");
  },
});

describe("mods page", () => {
  test("empty at first, with the optional mod offered", async () => {
    await driver.findElement(By.css('.nav [data-target="mods"]')).click();
    await driver.wait(async () => (await driver.findElements(By.css("#optional-mods .mods-install"))).length === 1, 10000);
    assert.equal(await driver.findElement(By.id("mods-empty")).isDisplayed(), true);
    assert.equal(await driver.findElement(By.id("mods-list")).isDisplayed(), false);
    assert.equal(await driver.findElement(By.css("#optional-mods .mods-install")).getText(), "Установить");
  });

  test("installing the optional mod lists it and disables its button", async () => {
    await driver.findElement(By.css("#optional-mods .mods-install")).click();
    await waitForRows(["all/VelmoraHitchLog.zip"]);
    const button = driver.findElement(By.css("#optional-mods .mods-install"));
    assert.equal(await button.getText(), "Установлен");
    assert.equal(await button.isEnabled(), false);
    assert.ok(existsSync(join(userMods, "all", "VelmoraHitchLog.zip")));
    assert.ok(!existsSync(join(userMods, ".optional")));
  });

  test("adding through the file picker copies the chosen file", async () => {
    const downloads = join(folders.root, "downloads");
    // An ASCII path: the virtual keyboard types it reliably; the mod's own name carries the Cyrillic text.
    const chosen = makeMod(downloads, "Craft-1.0.zip", { modid: "craft", name: "Ремесло <b>", version: "1.0", side: "client" });
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } }).toString();
    await driver.findElement(By.id("mods-add")).click();
    const dialog = xdotool("search", "--sync", "--onlyvisible", "--name", "^Файл мода$").trim();
    const dialogOpen = () => {
      try {
        return xdotool("search", "--onlyvisible", "--name", "^Файл мода$").trim() !== "";
      } catch {
        return false; // xdotool answers 1 when no window matches
      }
    };
    // On a loaded machine the dialog is shown before its widgets are realized, and GTK drops the first keys
    // ("gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT' failed"): the path is typed again while the dialog
    // stays open. The assertions below still need the chosen file copied and listed.
    await sleep(500);
    for (let attempt = 1; attempt <= 3 && dialogOpen(); attempt++) {
      try {
        xdotool("windowfocus", "--sync", dialog);
      } catch {
        break; // closed since the check: it took the path
      }
      xdotool("key", "ctrl+l");
      await sleep(200 * attempt);
      xdotool("type", "--delay", "5", chosen);
      await sleep(200);
      xdotool("key", "Return");
      await sleep(1500);
    }
    await waitForRows(["all/Craft-1.0.zip", "all/VelmoraHitchLog.zip"]);
    assert.ok(existsSync(join(userMods, "all", "Craft-1.0.zip")));
    const label = await driver.findElement(By.css('.mods-row[data-file="Craft-1.0.zip"] .settings-row-label')).getText();
    assert.equal(label, "Ремесло <b>");
  });

  test("choosing another scope moves the file", async () => {
    await driver.executeScript(`
      const select = document.querySelector('.mods-row[data-file="Craft-1.0.zip"] .mods-scope');
      select.value = "main";
      select.dispatchEvent(new Event("change", { bubbles: true }));`);
    await waitForRows(["all/VelmoraHitchLog.zip", "main/Craft-1.0.zip"]);
    assert.ok(existsSync(join(userMods, "main", "Craft-1.0.zip")));
    assert.ok(!existsSync(join(userMods, "all", "Craft-1.0.zip")));
  });

  test("the page looks finished with several mods at the minimum and a large size", async () => {
    for (const [file, info] of [
      ["Broken.zip", null],
      ["Карта-2.3.1.zip", { modid: "map", name: "Карта мира с очень длинным названием для проверки переноса", version: "2.3.1", side: "client" }],
      ["NoVersion.zip", { modid: "plain", name: "Без версии", side: "client" }],
    ]) {
      if (info) makeMod(join(userMods, "test"), file, info);
      else writeFileSync(join(userMods, "all", file), "not a zip");
    }
    await inPage(driver, "const mods = await import('./mods.js'); await mods.refreshUserMods(); return null;");
    await waitForRows([
      "all/Broken.zip",
      "all/VelmoraHitchLog.zip",
      "main/Craft-1.0.zip",
      "test/NoVersion.zip",
      "test/Карта-2.3.1.zip",
    ]);
    const hint = await driver.findElement(By.css('.mods-row[data-file="Broken.zip"] .settings-row-hint')).getText();
    assert.equal(hint, "Не удалось прочитать описание мода");
    for (const [width, height] of [[1080, 660], [1600, 1000]]) {
      await driver.manage().window().setRect({ width, height });
      await sleep(600);
      const overflow = await driver.executeScript(
        "const p = document.querySelector('.pages'); return p.scrollWidth > p.clientWidth;",
      );
      assert.equal(overflow, false, `no sideways scrolling at ${width}x${height}`);
      await screenshot(`mods-${width}x${height}.png`);
    }
  });

  test("deleting asks first and removes the file once confirmed", async () => {
    await driver.findElement(By.css('.mods-row[data-file="Craft-1.0.zip"] .mods-remove')).click();
    await driver.wait(async () => driver.findElement(By.id("ask")).isDisplayed(), 5000);
    assert.equal(await driver.findElement(By.id("ask-title")).getText(), "Удалить мод?");
    assert.equal(await driver.findElement(By.id("ask-text")).getText(), "Файл Craft-1.0.zip будет удалён.");
    await driver.findElement(By.id("ask-ok")).click();
    await waitForRows(["all/Broken.zip", "all/VelmoraHitchLog.zip", "test/NoVersion.zip", "test/Карта-2.3.1.zip"]);
    assert.ok(!existsSync(join(userMods, "main", "Craft-1.0.zip")));
  });
});
