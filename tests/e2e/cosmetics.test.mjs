// The cosmetics showcase in the real launcher window: reached only through showPage, posters that turn into
// animations under the pointer and under keyboard focus, selection in place, and a filter that keeps the panel.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";

let display;
let folders;
let driver;

launcherWindow({
  ready: async (window) => {
    ({ display, folders, driver } = window);
    await inPage(driver, 'frame.showPage("cosmetics");');
  },
});

const cardNames = () =>
  driver.executeScript("return [...document.querySelectorAll('#shop-grid .shop-card .shop-name')].map((n) => n.textContent)");
const pressedCards = () =>
  driver.executeScript("return [...document.querySelectorAll('#shop-grid .shop-card[aria-pressed=\"true\"]')].map((c) => c.dataset.id)");
const artShown = (id) =>
  driver.executeScript(
    `const card = document.querySelector('.shop-card[data-id="' + arguments[0] + '"]');
     const shown = (img) => getComputedStyle(img).display !== "none";
     return { poster: shown(card.querySelector(".shop-poster")), animation: shown(card.querySelector(".shop-animation")) };`,
    id,
  );
const detail = () =>
  driver.executeScript(`const d = document.getElementById("shop-detail");
    return { rarity: d.querySelector(".shop-detail-rarity").textContent, name: d.querySelector(".shop-detail-name").textContent,
             category: d.querySelector(".shop-detail-category").textContent, buy: d.querySelector("button").textContent,
             buyDisabled: d.querySelector("button").disabled, live: d.getAttribute("aria-live") };`);

describe("the showcase", () => {
  test("has no navigation entry, and opens on every companion with the first one in the panel", async () => {
    const targets = await driver.executeScript("return [...document.querySelectorAll('.nav [data-target]')].map((b) => b.dataset.target)");
    assert.ok(!targets.includes("cosmetics"));
    assert.equal(await driver.findElement(By.css('section[data-page="cosmetics"] .page-title')).getText(), "Косметика");
    const chips = await driver.executeScript(
      "return [...document.querySelectorAll('#shop-filters .shop-chip')].map((c) => [c.textContent, c.getAttribute('aria-pressed')])",
    );
    assert.deepEqual(chips, [["Все", "true"], ["Звери", "false"], ["Механизмы", "false"], ["Потустороннее", "false"]]);
    const names = await cardNames();
    assert.equal(names.length, 23);
    assert.deepEqual(names.slice(0, 3), ["Аколит алтаря", "Летучая мышь-вампир", "Странник"]);
    assert.deepEqual(await pressedCards(), ["raven"]);
    assert.deepEqual(await detail(), {
      rarity: "Редкий спутник", name: "Ворон", category: "Звери", buy: "Покупки скоро", buyDisabled: true, live: "polite",
    });
  });

  test("the pictures are the packaged art, loaded at their size", async () => {
    const sizes = await driver.executeAsyncScript(`const done = arguments[0];
      const card = document.querySelector('.shop-card[data-id="raven"]');
      card.scrollIntoView();
      const images = [...card.querySelectorAll("img")];
      Promise.all(images.map((img) => img.decode())).then(() => done(images.map((img) => [img.naturalWidth, img.naturalHeight])));`);
    assert.deepEqual(sizes, [[280, 233], [280, 233]]);
  });

  test("under the pointer the animation replaces the poster, and away from it the poster returns", async () => {
    assert.deepEqual(await artShown("wanderer"), { poster: true, animation: false });
    const card = await driver.findElement(By.css('.shop-card[data-id="wanderer"]'));
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", card);
    await driver.actions().move({ origin: card }).perform();
    assert.deepEqual(await artShown("wanderer"), { poster: false, animation: true });
    await driver.actions().move({ origin: await driver.findElement(By.css('section[data-page="cosmetics"] .page-title')) }).perform();
    assert.deepEqual(await artShown("wanderer"), { poster: true, animation: false });
  });

  test("keyboard focus swaps them too", async () => {
    await driver.executeScript("document.querySelector('#shop-filters .shop-chip:last-child').focus()");
    await driver.actions().sendKeys(Key.TAB).perform();
    const focused = await driver.executeScript("return document.activeElement.dataset.id");
    assert.equal(focused, "altaracolyte");
    assert.deepEqual(await artShown("altaracolyte"), { poster: false, animation: true });
  });

  test("a click selects in place; a filter that hides the selection keeps the panel and marks no card", async () => {
    const spider = await driver.findElement(By.css('.shop-card[data-id="clockworkspider"]'));
    await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", spider);
    await spider.click();
    assert.deepEqual(await pressedCards(), ["clockworkspider"]);
    assert.equal(await driver.executeScript("return arguments[0].isConnected", spider), true);
    assert.equal((await detail()).name, "Заводной паук");
    assert.equal((await detail()).rarity, "Эпический спутник");

    await driver.findElement(By.xpath("//div[@id='shop-filters']/button[text()='Механизмы']")).click();
    assert.deepEqual(await cardNames(), ["Заводной паук", "Механическая сова", "Робокот", "Технопёс"]);
    assert.deepEqual(await pressedCards(), ["clockworkspider"]);

    await driver.findElement(By.xpath("//div[@id='shop-filters']/button[text()='Звери']")).click();
    assert.equal((await cardNames()).length, 11);
    assert.deepEqual(await pressedCards(), []);
    assert.equal((await detail()).name, "Заводной паук");
    const chips = await driver.executeScript(
      "return [...document.querySelectorAll('#shop-filters [aria-pressed=\"true\"]')].map((c) => c.textContent)",
    );
    assert.deepEqual(chips, ["Звери"]);
  });
});
