// The settings page in the real window: the launcher tab's controls reach settings.json, typing survives a new
// view, and the game tab's search. Screenshots of the dock and both tabs go to VELMORA_SCREENSHOTS when it is set.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { inPage, invokeFromPage, launcherWindow } from "./harness.mjs";

let folders;
let driver;

// The stored settings; none before the first write.
const settingsFile = () => {
  try {
    return JSON.parse(readFileSync(join(folders.config, "Velmora", "settings.json"), "utf8"));
  } catch {
    return {};
  }
};
const byId = (id) => driver.findElement(By.id(id));

async function screenshot(name) {
  const folder = process.env.VELMORA_SCREENSHOTS;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  for (const [width, height] of [[1080, 660], [1600, 980]]) {
    await driver.manage().window().setRect({ width, height });
    await driver.sleep(600);
    writeFileSync(join(folder, `${name}-${width}x${height}.png`), await driver.takeScreenshot(), "base64");
  }
  await driver.manage().window().setRect({ width: 1280, height: 780 });
}

launcherWindow({ ready: (window) => ({ folders, driver } = window) });

test("the dock at both window sizes", async () => {
  await driver.wait(async () => /мс/.test(await byId("server-toggle").getText()), 15000);
  await screenshot("dock-home");
  await byId("server-toggle").click();
  await screenshot("dock-menu");
  await driver.actions().sendKeys(Key.ESCAPE).perform();
});

test("the launcher tab's controls write settings.json", async () => {
  await driver.findElement(By.css('.nav-link[data-target="settings"]')).click();
  assert.match(await byId("settings-game-path").getText(), /Vintagestory$/);
  assert.equal(await byId("settings-minimize").isSelected(), true);
  assert.equal(await byId("settings-embers").isSelected(), true);
  assert.match(await driver.findElement(By.css("#settings-passwords")).getText(), /Пароль: Тестовый сервер\s+Если сервер его требует/);
  await screenshot("settings-launcher");

  await driver.findElement(By.css('label.switch:has(#settings-minimize)')).click();
  await driver.wait(() => settingsFile().minimizeOnLaunch === false, 5000);
  await driver.findElement(By.css('label.switch:has(#settings-embers)')).click();
  await driver.wait(() => settingsFile().embers === false, 5000);
  // The file is written before the answer reaches the page; the sparks go with the view that follows.
  await driver.wait(() => driver.executeScript("return document.body.classList.contains('no-embers')"), 5000);

  const args = byId("settings-launch-args");
  await args.sendKeys("  --tracelog  ", Key.ENTER);
  await driver.wait(() => settingsFile().launchArgs === "--tracelog", 5000);
});

test("a password being typed survives a new view; saving it updates the hint", async () => {
  const input = await driver.findElement(By.css("#settings-passwords input"));
  await input.sendKeys("ключ");
  // A new view arrives while the field has the focus (as after the game's end).
  await inPage(driver, `await frame.call("get_state");`);
  assert.equal(await driver.findElement(By.css("#settings-passwords input")).getAttribute("value"), "ключ");

  await driver.findElement(By.css("#settings-passwords .settings-password-save")).click();
  await driver.wait(async () => (await byId("toast").getText()) === "Пароль сохранён", 5000);
  assert.match(await byId("settings-passwords").getText(), /Сохранён на этом компьютере/);
  assert.equal(await driver.findElement(By.css("#settings-passwords input")).getAttribute("value"), "");
  assert.equal(settingsFile().serverPasswords.test, "ключ");

  await driver.findElement(By.css("#settings-passwords .settings-password-save")).click();
  await driver.wait(async () => (await byId("toast").getText()) === "Пароль удалён", 5000);
  assert.match(await byId("settings-passwords").getText(), /Если сервер его требует/);
});

test("the game tab: search over labels, the slider's live value", async () => {
  await driver.findElement(By.css('[data-settings-tab="game"]')).click();
  await driver.wait(async () => (await driver.findElements(By.css("#game-settings-list .settings-row"))).length > 10, 10000);
  assert.equal(await byId("game-settings-both").isSelected(), true);
  await screenshot("settings-game");

  await byId("game-settings-search").sendKeys("тен");
  const headings = await driver.findElements(By.css("#game-settings-list h2"));
  assert.deepEqual(await Promise.all(headings.map((h) => h.getText())), ["Графика"]);
  // Every label holding the letters, "Колыхание растений" too.
  const labels = await driver.findElements(By.css("#game-settings-list .settings-row-label"));
  assert.deepEqual(await Promise.all(labels.map((l) => l.getText())),
    ["Мягкие тени в углах (SSAO)", "Качество теней", "Колыхание растений", "Плавные тени"]);

  await byId("game-settings-search").sendKeys("щщщ");
  assert.equal(await byId("game-settings-list").getText(), "Ничего не найдено.");
  await byId("game-settings-search").clear();
  await byId("game-settings-search").sendKeys("масштаб");

  const shown = await driver.executeScript(`
    const slider = document.querySelector('[data-game-setting="guiScale"]');
    slider.value = "1.125";
    slider.dispatchEvent(new Event("input", { bubbles: true }));
    return [slider.nextElementSibling.textContent, slider.style.getPropertyValue("--fill")];`);
  assert.deepEqual(shown, ["112.5 %", "25%"]);
});

// The values real settings files hold (50, 100, 150) lie off the mouse sensitivity's grid (1, 6, 11, …): each is
// shown as it is, showing it stores nothing, and a key moves it by one step from there.
test("a slider holds an off-grid value exactly and keys step from it", async () => {
  await byId("game-settings-search").clear();
  await byId("game-settings-search").sendKeys("мыши");
  const stored = async () => (await invokeFromPage(driver, "get_client_settings")).value.values.mouseSensivity;
  const slider = () => driver.findElement(By.css('[data-game-setting="mouseSensivity"]'));
  for (const value of [50, 100, 150]) {
    assert.equal((await invokeFromPage(driver, "set_client_setting", { key: "mouseSensivity", value, both: false })).ok, true);
    await inPage(driver, `await (await import("./game_settings.js")).reloadGameSettings();`);
    const shown = await driver.executeScript(`
      const s = document.querySelector('[data-game-setting="mouseSensivity"]');
      return [s.nextElementSibling.textContent, s.value, s.dataset.value];`);
    assert.deepEqual(shown, [String(value), String(value), String(value)]);
    await driver.sleep(200);
    assert.equal(await stored(), value, "being shown changes nothing");

    await slider().sendKeys(Key.ARROW_RIGHT);
    await driver.wait(async () => (await stored()) === value + 5, 5000);
    await slider().sendKeys(Key.ARROW_LEFT, Key.ARROW_LEFT);
    await driver.wait(async () => (await stored()) === value - 5, 5000);
    assert.equal(await driver.executeScript(
      `return document.querySelector('[data-game-setting="mouseSensivity"]').nextElementSibling.textContent`), String(value - 5));
  }
  await slider().sendKeys(Key.END);
  await driver.wait(async () => (await stored()) === 200, 5000);
  await slider().sendKeys(Key.ARROW_RIGHT);
  await driver.sleep(200);
  assert.equal(await stored(), 200);
});
