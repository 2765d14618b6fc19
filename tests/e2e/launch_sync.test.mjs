// "Играть" through a real mod sync against the substitute site: the bar follows the sync's progress events, the
// mods land in the server's profile and the substitute game starts; a restricted server without its password asks,
// and cancelling leaves the game unstarted.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { By } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";

let folders;
let site;
let driver;

const text = async (selector) => (await driver.findElement(By.css(selector))).getText();

launcherWindow({
  prepare(folders) {
    writeFileSync(join(folders.config, "Vintagestory", "substitute-game.json"), JSON.stringify({ game: { exitAfterMs: 4000 } }));
    mkdirSync(join(folders.config, "Velmora"), { recursive: true });
    writeFileSync(join(folders.config, "Velmora", "settings.json"), JSON.stringify({ minimizeOnLaunch: false }));
  },
  // Mods of about 2 MB each, sent in slow pieces, so that the download shows in the bar.
  site: ["--mod-padding", "2000000", "--fault", JSON.stringify({ path: "/mods/", chunkBytes: 262144, chunkDelayMs: 40 })],
  ready: (window) => ({ folders, site, driver } = window),
});

test("the bar follows the sync's progress, then the game starts with the server's mods", async () => {
  // Everything the bar shows, as it changes.
  await inPage(driver, `
    window.barSeen = [];
    const note = () => window.barSeen.push(document.getElementById("launch-button").textContent + " | " +
      document.getElementById("dock-info-value").textContent);
    new MutationObserver(note).observe(document.getElementById("dock"), { subtree: true, childList: true, characterData: true });`);
  await driver.findElement(By.id("launch-button")).click();
  await driver.wait(async () => (await text("#launch-button")) === "Игра запущена", 120000);
  assert.match(await text("#toast"), /^Моды обновлены: \d+$/);

  const seen = await driver.executeScript("return window.barSeen");
  assert.ok(seen.includes("Обновление | Проверяем моды сервера"), seen.join("\n"));
  assert.ok(seen.some((line) => /^Обновление \| .+\.zip: \d+ из [1-9]\d* МБ$/.test(line)), seen.join("\n"));
  const mods = readdirSync(join(folders.config, "Velmora", "profiles", "main", "Mods"));
  assert.ok(mods.includes("velmoracore_1.4.2.zip"), mods.join(", "));

  await driver.wait(async () => (await text("#launch-button")) === "Играть", 60000);
});

test("a restricted server without its password asks, and cancelling starts nothing", async () => {
  assert.equal((await inPage(driver, `return frame.call("select_server", { id: "test", proxy: false });`)), true);
  await driver.findElement(By.id("launch-button")).click();
  const dialog = await driver.findElement(By.id("ask"));
  await driver.wait(() => dialog.isDisplayed(), 30000);
  assert.equal(await text("#ask-title"), "Нужен пароль сервера");
  assert.match(await text("#ask-text"), /^Не указан пароль сервера\. Укажите его в настройках лаунчера/);
  assert.equal(await text("#ask-ok"), "Запустить так");
  await driver.findElement(By.id("ask-cancel")).click();

  assert.equal(await text("#launch-button"), "Играть");
  const view = await inPage(driver, `return frame.app;`);
  assert.equal(view.runningServer, null);
});
