// The window by keyboard alone: the server list as a list box, the cosmetics filters, news, wiki and rules keeping
// the focus on what was chosen, the reading views scrolling by keyboard, and the questions that delete something
// opening on their safe answer, so that a stray Enter deletes nothing.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";
import { addFault, resetSite } from "./site_support.mjs";

const repository = new URL("../..", import.meta.url).pathname;

let folders;
let driver;
let site;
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
  ready: (window) => ({ folders, driver, site } = window),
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

describe("site pages by keyboard", () => {
  const active = (script) => driver.executeScript(`const e = document.activeElement; return ${script};`);
  const focus = (selector) => driver.executeScript("document.querySelector(arguments[0]).focus()", selector);
  const waitForText = (selector, text) =>
    waitFor(async () => (await driver.executeScript("return document.querySelector(arguments[0])?.textContent", selector)) === text,
      `"${text}" in ${selector}`);

  test("Enter on a news chip or a news item keeps the focus on it", async () => {
    await driver.findElement(By.css('.nav [data-target="news"]')).click();
    await waitFor(async () => (await driver.findElements(By.css("#news-list .news-item"))).length > 2, "the news list");
    const tag = await driver.executeScript("return document.querySelectorAll('#news-filters .chip')[1].dataset.filter");
    await focus("#news-filters .chip:nth-child(2)");
    await press(Key.ENTER);
    assert.deepEqual(await active("[e.dataset.filter, e.getAttribute('aria-pressed')]"), [tag, "true"]);
    await focus("#news-filters .chip:nth-child(1)");
    await press(Key.ENTER);
    await focus("#news-list .news-item:nth-child(3)");
    const id = await active("e.dataset.newsId");
    await press(Key.ENTER);
    assert.deepEqual(await active("[e.dataset.newsId, e.getAttribute('aria-current')]"), [id, "true"]);
  });

  test("Enter on a rules section keeps the focus on it; the reading view scrolls by keyboard", async () => {
    const paragraphs = (n) => Array.from({ length: n }, (_, i) => `<p>Пункт ${i}: длинное правило сервера.</p>`).join("");
    await addFault(site, {
      path: "/rules",
      contentType: "text/html; charset=utf-8",
      body: `<a class="rules-menu-link" href="#a">Общие</a><a class="rules-menu-link" href="#b">Бои</a>` +
        `<section id="a">${paragraphs(150)}</section><section id="b">${paragraphs(150)}</section>`,
    });
    await driver.manage().window().setRect({ width: 1080, height: 660 });
    await driver.findElement(By.css('.nav [data-target="rules"]')).click();
    await waitFor(async () => (await driver.findElements(By.css("#rules-list .rules-item"))).length === 2, "the sections");
    await focus("#rules-list .rules-item:nth-child(2)");
    await press(Key.ENTER);
    assert.deepEqual(await active("[e.textContent, e.getAttribute('aria-current')]"), ["Бои", "true"]);
    await waitForText("#rules-article .article-title", "Бои");
    await waitFor(async () => (await driver.executeScript("return document.querySelectorAll('#rules-article p').length")) === 150,
      "the section built");

    // Tab goes from the list to the view, which shows its ring and scrolls by keyboard.
    // A script's focus after the mouse chose the page shows no ring (as :focus-visible has it); Tab does.
    await press(Key.TAB);
    assert.equal(await active("e.id"), "rules-article");
    const view = "document.getElementById('rules-article')";
    assert.notEqual(await driver.executeScript(`return getComputedStyle(${view}).outlineStyle`), "none");
    const scrolled = [];
    for (const key of [Key.PAGE_DOWN, Key.ARROW_DOWN, Key.SPACE, Key.END]) {
      const before = await driver.executeScript(`return ${view}.scrollTop`);
      await press(key);
      await driver.sleep(400);  // past the smooth scroll
      scrolled.push((await driver.executeScript(`return ${view}.scrollTop`)) > before);
    }
    assert.deepEqual(scrolled, [true, true, true, true]);
    await resetSite(site);
    await driver.manage().window().setRect({ width: 1280, height: 780 });
  });

  test("Enter on a wiki link keeps the focus on it; Enter on a step goes on to the new page's heading", async () => {
    await driver.findElement(By.css('.nav [data-target="wiki"]')).click();
    await waitFor(async () => (await driver.findElements(By.css("#wiki-tree > .wiki-branch"))).length > 0, "the tree");
    await focus("#wiki-tree > .wiki-branch > summary");
    await press(Key.ENTER);
    await focus("#wiki-tree .wiki-branch[open] .wiki-link");
    const slug = await active("e.dataset.wikiSlug");
    assert.ok(slug, "a link of the branch opened by Enter");
    await press(Key.ENTER);
    await waitFor(async () => (await driver.findElements(By.css("#wiki-article .wiki-step"))).length > 0, "the page");
    assert.deepEqual(await active("[e.dataset.wikiSlug, e.getAttribute('aria-current')]"), [slug, "page"]);

    await focus("#wiki-article .wiki-step:last-child");
    const next = await active("e.textContent.replace(/^[^:]*: /, '')");
    await press(Key.ENTER);
    await waitForText("#wiki-article .article-title", next);
    assert.deepEqual(await active("[e.className, e.textContent]"), ["article-title", next]);
  });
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
