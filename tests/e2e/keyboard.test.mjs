// The window by keyboard alone: the server list as a list box, the cosmetics filters keeping the focus, and the
// questions that delete something opening on their safe answer, so that a stray Enter deletes nothing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";

const repository = new URL("../..", import.meta.url).pathname;

let folders;
let driver;
let userMods;

launcherWindow({
  prepare(folders) {
    execFileSync(join(repository, "tools/game/make-screenshots.sh"), [folders.screenshots, "2", "320x180"]);
    userMods = join(folders.config, "Velmora", "user-mods", "main");
    mkdirSync(userMods, { recursive: true });
    writeFileSync(join(userMods, "modinfo.json"), JSON.stringify({ modid: "craft", name: "Craft", version: "1.0" }));
    execFileSync("zip", ["-q", "-j", "-m", join(userMods, "Craft-1.0.zip"), join(userMods, "modinfo.json")]);
    writeFileSync(join(folders.config, "Velmora", "settings.json"), JSON.stringify({ serverAccess: { test: false } }));
  },
  ready: (window) => ({ folders, driver } = window),
});

// One key at a time, each handled before the next, as a player types.
async function press(...keys) {
  for (const key of keys) await driver.actions().sendKeys(key).perform();
}
const focused = () =>
  driver.executeScript(`const e = document.activeElement;
    if (e === document.body) return "body";
    return e.id || (e.classList.contains("server-option") ? "option " + [...e.parentNode.children].indexOf(e) : e.textContent);`);
const menuShown = () => driver.findElement(By.id("server-menu")).isDisplayed();
const waitFor = (condition, what) => driver.wait(condition, 10000, what);
const textOf = (id) => driver.executeScript("return document.getElementById(arguments[0]).textContent", id);

describe("the server list", () => {
  test("is after its button in tab order and opens on the route in use", async () => {
    const order = await driver.executeScript(
      "return [...document.getElementById('switcher').children].map((e) => e.id)",
    );
    assert.deepEqual(order, ["server-toggle", "server-menu"]);
    await driver.executeScript("document.getElementById('server-toggle').focus()");
    await press(Key.ENTER);
    assert.equal(await menuShown(), true);
    assert.equal(await focused(), "option 0");
  });

  test("arrows move and stop at the ends, Escape closes back to the button", async () => {
    const steps = [[Key.ARROW_DOWN, "option 1"], [Key.ARROW_DOWN, "option 2"], [Key.ARROW_DOWN, "option 2"],
      [Key.ARROW_UP, "option 1"], [Key.HOME, "option 0"], [Key.END, "option 2"]];
    for (const [key, expected] of steps) {
      await press(key);
      assert.equal(await focused(), expected);
    }
    await press(Key.ESCAPE);
    assert.equal(await menuShown(), false);
    assert.equal(await focused(), "server-toggle");
  });

  test("Tab closes it and goes on to the launch button", async () => {
    await press(Key.ARROW_DOWN);
    assert.equal(await menuShown(), true);
    await press(Key.TAB);
    assert.equal(await menuShown(), false);
    assert.equal(await focused(), "launch-button");
  });

  test("Enter and Space choose; a locked server stays unchosen with the list open", async () => {
    await driver.executeScript("document.getElementById('server-toggle').focus()");
    await press(Key.ENTER, Key.ARROW_DOWN, Key.ENTER);
    await waitFor(async () => (await textOf("server-name")) === "Игровой сервер, прокси",
      "the relay route chosen by Enter");
    assert.equal(await menuShown(), false);
    assert.equal(await focused(), "server-toggle");

    await press(Key.SPACE);
    assert.equal(await focused(), "option 1");
    await press(Key.END, Key.SPACE);
    await waitFor(async () => (await textOf("toast")) === "Этот сервер доступен только тестерам",
      "the locked server's toast");
    assert.equal(await menuShown(), true);
    assert.equal(await focused(), "option 2");

    await press(Key.HOME, Key.SPACE);
    await waitFor(async () => (await textOf("server-name")) === "Игровой сервер",
      "the direct route chosen by Space");
    assert.equal(await menuShown(), false);
  });
});

test("a cosmetics filter chosen by keyboard keeps the focus", async () => {
  await inPage(driver, 'frame.showPage("cosmetics");');
  await driver.executeScript("document.querySelector('#shop-filters [data-filter=\"machine\"]').focus()");
  await press(Key.ENTER);
  assert.equal(await driver.executeScript("return document.activeElement.dataset.filter"), "machine");
  assert.equal(await driver.executeScript("return document.activeElement.getAttribute('aria-pressed')"), "true");
  assert.equal((await driver.findElements(By.css("#shop-grid .shop-card"))).length, 4);
  await press(Key.TAB, Key.SPACE);
  assert.equal(await driver.executeScript("return document.activeElement.dataset.filter"), "spirit");
  const pressed = await driver.executeScript(
    "return [...document.querySelectorAll('#shop-filters [aria-pressed=\"true\"]')].map((c) => c.dataset.filter)",
  );
  assert.deepEqual(pressed, ["spirit"]);
});

describe("a question that deletes opens on its safe answer", () => {
  // Enter on the deleting button asks; a second Enter answers the question with the button that has the focus.
  async function enterEnter(trigger, title) {
    await driver.executeScript("arguments[0].focus()", await driver.findElement(trigger));
    await press(Key.ENTER);
    await waitFor(async () => driver.findElement(By.id("ask")).isDisplayed(), `the question "${title}"`);
    assert.equal(await textOf("ask-title"), title);
    assert.equal(await focused(), "ask-cancel");
    await press(Key.ENTER);
    await waitFor(async () => !(await driver.findElement(By.id("ask")).isDisplayed()), "the question answered");
  }

  test("deleting a screenshot", async () => {
    await driver.findElement(By.css('.nav [data-target="screenshots"]')).click();
    await waitFor(async () => (await driver.findElements(By.css("#shots-grid button"))).length === 2, "the tiles");
    await driver.findElement(By.css("#shots-grid button")).click();
    await enterEnter(By.id("shot-delete"), "Удалить скриншот?");
    assert.equal(readdirSync(folders.screenshots).length, 2);
    await driver.findElement(By.id("shot-close")).click();
  });

  test("clearing the cache", async () => {
    const cache = join(folders.config, "Velmora", "profiles", "main", "Cache");
    mkdirSync(cache, { recursive: true });
    await driver.findElement(By.css('.nav [data-target="settings"]')).click();
    await enterEnter(By.id("settings-clear-cache"), "Очистить кеш игры и модов?");
    assert.equal(existsSync(cache), true);
  });

  test("removing a mod", async () => {
    await driver.findElement(By.css('.nav [data-target="mods"]')).click();
    const remove = By.css('.mods-row[data-file="Craft-1.0.zip"] .mods-remove');
    await waitFor(async () => (await driver.findElements(remove)).length === 1, "the mod's row");
    await enterEnter(remove, "Удалить мод?");
    assert.equal(existsSync(join(userMods, "Craft-1.0.zip")), true);
  });
});
