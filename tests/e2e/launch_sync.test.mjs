// "Играть" through a real mod sync against the substitute site: the bar follows the sync's progress events (the
// mod's place, the bytes of the whole sync, speed and time left), the mods land in the server's profile and the
// substitute game starts; "Отменить" stops a sync with nothing half-written installed and no game started; a server
// that is down asks first; a restricted server without its password asks, and cancelling leaves the game unstarted.
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";
import { addFault, resetSite } from "./site_support.mjs";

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
  // Mods of about 2 MB each, sent in slow pieces, so that the download shows in the bar. The test server's game
  // port never answers: it is "не в сети".
  site: ["--mod-padding", "2000000", "--probe", "silent",
    "--fault", JSON.stringify({ path: "/mods/", chunkBytes: 262144, chunkDelayMs: 40 })],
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
  assert.match(await text("#toast"), /^Моды обновлены: \d+ · [\d,]+ МБ за \d+ с$/);

  const seen = await driver.executeScript("return window.barSeen");
  assert.ok(seen.includes("Отменить | Проверяем моды сервера"), seen.join("\n"));
  assert.ok(seen.some((line) => /^Отменить \| мод [1-6] из 6 · [\d,]+ из 1[12] МБ$/.test(line)), seen.join("\n"));
  // Once a second of pieces has come, the smoothed speed and the time left.
  assert.ok(seen.some((line) => /^Отменить \| мод [1-6] из 6 · [\d,]+ из [\d,]+ МБ · [\d,]+ МБ\/с · ещё \d+ с$/.test(line)),
    seen.join("\n"));
  const mods = readdirSync(join(folders.config, "Velmora", "profiles", "main", "Mods"));
  assert.ok(mods.includes("velmoracore_1.4.2.zip"), mods.join(", "));

  await driver.wait(async () => (await text("#launch-button")) === "Играть", 60000);
});

test("\"Отменить\" stops the sync: verified mods stay, nothing half-written is installed, no game starts", async () => {
  const mods = join(folders.config, "Velmora", "profiles", "main", "Mods");
  await driver.wait(async () => (await text("#launch-button")) === "Играть", 60000);
  rmSync(mods, { recursive: true, force: true });
  // Pieces ten times slower than the first test's: a mod takes seconds, so the sync is still running when asked to
  // stop, however fast the machine.
  await resetSite(site);
  await addFault(site, { path: "/mods/", chunkBytes: 262144, chunkDelayMs: 400 });
  await driver.findElement(By.id("launch-button")).click();
  // The line's own text: WebKit's driver answers an empty text for this line while a sync runs, though it is shown.
  await driver.wait(async () => /^мод [2-6] из 6/.test(
    await driver.executeScript("return document.getElementById('dock-info-value').textContent")), 60000);
  // A second click within 600 ms of "Играть" counts as part of a double click and is not a wish to stop.
  await driver.sleep(700);
  assert.equal(await text("#launch-button"), "Отменить");
  await driver.findElement(By.id("launch-button")).click();
  await driver.wait(async () => (await text("#launch-button")) === "Играть", 30000);
  assert.equal(await text("#toast"), "Обновление модов отменено, игра не запущена");
  assert.equal((await inPage(driver, `return frame.app;`)).runningServer, null);

  // Every installed mod is whole (2 MB of padding each); the one in flight stayed in the staging folder.
  const installed = readdirSync(mods);
  assert.ok(installed.length >= 1 && installed.length < 6, installed.join(", "));
  for (const name of installed) assert.ok(statSync(join(mods, name)).size > 2_000_000, name);
  // A part in the staging folder is kept only with the record a later sync continues it from.
  const staged = readdirSync(join(folders.config, "Velmora", "profiles", "main", ".mods-download"));
  for (const name of staged.filter((n) => n.endsWith(".zip"))) assert.ok(staged.includes(`${name}.resume`), staged.join(", "));
});

test("a restricted server without its password asks, and cancelling starts nothing", async () => {
  assert.equal((await inPage(driver, `return frame.call("select_server", { id: "test", proxy: false });`)), true);
  await driver.wait(async () => (await text("#server-online")).includes("не в сети"), 30000);
  const dialog = await driver.findElement(By.id("ask"));

  // A server that is down asks first, and the safe answer has the focus: Enter starts nothing.
  await driver.findElement(By.id("launch-button")).click();
  await driver.wait(() => dialog.isDisplayed(), 30000);
  assert.equal(await text("#ask-text"), "Сервер сейчас не в сети. Всё равно запустить?");
  assert.equal(await driver.executeScript("return document.activeElement.id"), "ask-cancel");
  assert.equal(await text("#ask-cancel"), "Отмена");
  await driver.actions().sendKeys(Key.ENTER).perform();
  await driver.wait(async () => !(await dialog.isDisplayed()), 10000);
  assert.equal(await text("#launch-button"), "Играть");

  await driver.findElement(By.id("launch-button")).click();
  await driver.wait(() => dialog.isDisplayed(), 30000);
  await driver.findElement(By.id("ask-ok")).click();
  await driver.wait(async () => (await text("#ask-title")) === "Нужен пароль сервера", 30000);
  assert.equal(await text("#ask-title"), "Нужен пароль сервера");
  assert.match(await text("#ask-text"), /^Не указан пароль сервера\. Укажите его в настройках лаунчера/);
  assert.equal(await text("#ask-ok"), "Запустить так");
  await driver.findElement(By.id("ask-cancel")).click();

  assert.equal(await text("#launch-button"), "Играть");
  const view = await inPage(driver, `return frame.app;`);
  assert.equal(view.runningServer, null);
});
