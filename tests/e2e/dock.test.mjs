// The launch bar in the real window against the substitute site and game: status and ping of the substitute
// servers, switching route, a locked server, the launch sequence with a failed mod sync and "start anyway", no
// ping or status requests while the game runs, and the way back when the game ends.
import assert from "node:assert/strict";
import { readFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";

let display;
let folders;
let site;
let driver;

const control = async (path) => (await fetch(`${site.origin}/__control/${path}`)).json();
// The rendered text, except for the ellipsis-cut server name, whose text WebDriver's visibility rules drop.
const text = async (selector) => (selector === "#server-name"
  ? driver.executeScript("return document.getElementById('server-name').textContent")
  : (await driver.findElement(By.css(selector))).getText());
const settingsFile = () => JSON.parse(readFileSync(join(folders.config, "Velmora", "settings.json"), "utf8"));

// Both mod sources fail until the next reset: the site's archives and the Drive folder.
async function failModSources() {
  for (const path of ["/mods/", "/api/v1/servers/demo-local", "/embeddedfolderview", "/download"]) {
    await control(`faults?spec=${encodeURIComponent(JSON.stringify({ path, status: 503 }))}`);
  }
}

async function waitForText(selector, pattern, timeout = 15000) {
  await driver.wait(async () => pattern.test(await text(selector)), timeout,
    `${selector} never matched ${pattern}`);
}

launcherWindow({
  prepare(folders) {
    // The substitute game runs for a few seconds; the window stays up so that the bar can be watched.
    writeFileSync(join(folders.config, "Vintagestory", "substitute-game.json"), JSON.stringify({ game: { exitAfterMs: 6000 } }));
    mkdirSync(join(folders.config, "Velmora"), { recursive: true });
    writeFileSync(join(folders.config, "Velmora", "settings.json"),
      JSON.stringify({ minimizeOnLaunch: false, serverAccess: { test: false } }));
  },
  ready: (window) => ({ display, folders, site, driver } = window),
});

test("the dock shows the selected server's ping and its players from the master list", async () => {
  await waitForText("#server-toggle", /Сервер · \d+ мс · 12 из 60 игроков/);
  assert.equal(await text("#server-name"), "Игровой сервер");
  assert.equal(await text("#launch-button"), "Играть");
  assert.match(await text("#dock-info-label"), /^Vintage Story/);
});

test("the list offers both routes, a locked server cannot be chosen, Escape closes the list", async () => {
  const toggle = await driver.findElement(By.id("server-toggle"));
  await toggle.click();
  const names = await driver.findElements(By.css("#server-menu .server-option-name"));
  assert.deepEqual(await Promise.all(names.map((n) => n.getText())),
    ["Игровой сервер", "Игровой сервер, прокси в России", "Тестовый сервер"]);
  const options = await driver.findElements(By.css("#server-menu .server-option"));
  assert.match(await options[1].getText(), /localhost:\d+ · \d+ мс · 12 из 60 игроков/);
  assert.match(await options[2].getText(), /Нет доступа/);

  await options[2].click();
  // The toast fades in: wait until it shows rather than reading it mid-fade.
  await waitForText("#toast", /^Этот сервер доступен только тестерам$/);
  assert.equal(await driver.findElement(By.id("server-menu")).isDisplayed(), true);

  await driver.actions().sendKeys(Key.ESCAPE).perform();
  assert.equal(await driver.findElement(By.id("server-menu")).isDisplayed(), false);
  assert.equal(await driver.executeScript("return document.activeElement.id"), "server-toggle");
});

test("choosing the relay route selects it and stores the choice", async () => {
  await driver.findElement(By.id("server-toggle")).click();
  const options = await driver.findElements(By.css("#server-menu .server-option"));
  await options[1].click();
  await waitForText("#server-name", /^Игровой сервер, прокси$/);
  assert.equal(await driver.findElement(By.id("server-menu")).isDisplayed(), false);
  assert.equal(settingsFile().useProxy, true);

  // A click outside the switcher closes the list too; the direct route comes back the same way.
  await driver.findElement(By.id("server-toggle")).click();
  await driver.findElement(By.css(".pages")).click();
  assert.equal(await driver.findElement(By.id("server-menu")).isDisplayed(), false);
  await driver.findElement(By.id("server-toggle")).click();
  await (await driver.findElements(By.css("#server-menu .server-option")))[0].click();
  await waitForText("#server-name", /^Игровой сервер$/);
  assert.equal(settingsFile().useProxy, false);
});

test("a failed mod sync asks, 'start anyway' starts the game, and nothing is polled while it runs", async () => {
  await failModSources();
  await driver.findElement(By.id("launch-button")).click();

  const dialog = await driver.findElement(By.id("ask"));
  await driver.wait(() => dialog.isDisplayed(), 30000);
  assert.equal(await text("#ask-title"), "Не удалось обновить моды");
  assert.match(await text("#ask-text"), /Можно запустить игру с уже скачанными модами/);
  // The bar has left the sync state as soon as the sync answered, while the question is still open.
  assert.equal(await text("#launch-button"), "Играть");
  await driver.findElement(By.id("ask-ok")).click();

  await waitForText("#launch-button", /^Игра запущена$/);
  assert.equal(await driver.findElement(By.id("server-toggle")).isEnabled(), false);
  assert.equal(await text("#dock-info-label"), "Сервер");

  // The timers' own refreshes, run now: while the game runs they send nothing.
  await control("reset");
  const sent = await inPage(driver, `
    const sent = [];
    const original = window.velmora.invoke;
    window.velmora.invoke = (command, args) => { sent.push(command); return original(command, args); };
    const dock = await import("./dock.js");
    await dock.refreshPing();
    await dock.refreshStatus();
    window.velmora.invoke = original;
    return sent;`);
  assert.deepEqual(sent, []);
  const requests = await control("requests");
  assert.deepEqual(requests.filter((r) => r.target.startsWith("/api/v1/servers/list")), []);

  // The substitute game ends by itself; the bar comes back.
  await waitForText("#launch-button", /^Играть$/, 30000);
  assert.equal(await driver.findElement(By.id("server-toggle")).isEnabled(), true);
});

test("a game that ends with an error brings the bar back and points at its log", async () => {
  writeFileSync(join(folders.config, "Vintagestory", "substitute-game.json"),
    JSON.stringify({ game: { exitAfterMs: 1500, exitCode: 3 } }));
  await failModSources();
  await driver.findElement(By.id("launch-button")).click();
  const dialog = await driver.findElement(By.id("ask"));
  await driver.wait(() => dialog.isDisplayed(), 30000);
  await driver.findElement(By.id("ask-ok")).click();

  await driver.wait(async () => (await text("#ask-title")) === "Игра завершилась с ошибкой", 30000);
  assert.match(await text("#ask-text"), /^Подробности в журнале: .*launcher-game-output\.log$/);
  assert.equal(await driver.findElement(By.id("ask-cancel")).isDisplayed(), false);
  assert.equal(await text("#ask-ok"), "Понятно");
  await driver.findElement(By.id("ask-ok")).click();
  assert.equal(await text("#launch-button"), "Играть");
});
