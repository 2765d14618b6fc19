// Home, news, wiki and rules in the real window against the substitute site: with the site up, with it down after
// a first visit (news from the cache), and on a first start without cache while the site is down.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { inPage, removeScratch, scratchFolders, startDisplay, startLauncher, startSite, stopAll, waitForStart } from "./harness.mjs";
import { addFault, fakeBrowser, resetSite, waitFor } from "./site_support.mjs";

let display;
let folders;
let site;
let browser;
let driver;
const earlier = [];

before(async () => {
  display = await startDisplay();
  folders = scratchFolders({ game: false });
  site = await startSite(folders);
  browser = fakeBrowser(folders);
  driver = await startLauncher({ display, folders, deploymentFile: site.deploymentFile });
  await waitForStart(driver);
});

after(async () => {
  await driver?.quit().catch(() => {});
  await stopAll();
  for (const scratch of [...earlier, folders]) if (scratch) removeScratch(scratch);
});

const texts = (selector) =>
  driver.executeScript("return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim())", selector);
const click = async (selector) => (await driver.findElement(By.css(selector))).click();
const clickText = async (selector, text) => {
  const element = await driver.executeScript(
    "return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]) ?? null",
    selector,
    text,
  );
  if (!element) throw new Error(`no ${selector} reading ${text}`);
  await element.click();
};
const articleLoaded = (view) =>
  waitFor(driver, "const b = document.querySelector(arguments[0] + ' .article-body'); return b && !b.textContent.includes('Загружаем статью…') && b.textContent.trim() !== ''", 10000, `#${view}`);
const waitForOpened = async (count) => {
  await driver.wait(async () => browser.opened().length >= count, 5000);
  return browser.opened();
};

describe("with the site up", () => {
  test("home shows the logo and the three newest items, with the tag lower-cased", async () => {
    await waitFor(driver, "return document.querySelectorAll('#home-news-list .news-item').length === 3");
    assert.equal(await driver.executeScript("return document.querySelector('.hero-logo').getAttribute('alt')"), "Velmora");
    const metas = await texts("#home-news-list .news-item-meta");
    // 12: "Новости"; 11: an empty category; 10: "Обновления".
    assert.match(metas[0], /^\d{1,2} [а-я]+, новости$/);
    assert.match(metas[1], /, новости$/);
    assert.match(metas[2], /, обновления$/);
    const cache = join(folders.config, "Velmora", "news-cache.json");
    assert.ok(existsSync(cache));
    assert.equal(JSON.parse(readFileSync(cache, "utf8")).length, 10);
  });

  test("the news page: ten items, chips in order of first appearance, the first article in full", async () => {
    await clickText(".home-news .button", "Все новости");
    await waitFor(driver, "return document.body.dataset.page === 'news'");
    assert.equal((await texts("#news-list .news-item")).length, 10);
    assert.deepEqual(await texts("#news-filters .chip"), ["Все", "Новости", "Обновления", "Гайды", "События"]);
    await articleLoaded("news-article");
    const first = await driver.executeScript("return document.querySelector('#news-list .news-item.current').dataset.newsId");
    assert.equal(first, "12");
    const siteLink = await driver.executeScript("return document.querySelector('#news-article .site-link').getAttribute('href')");
    assert.equal(siteLink, `${site.origin}/articles/view/12`);
  });

  test("a chip filters the list; a home item of another tag clears the filter", async () => {
    await clickText("#news-filters .chip", "Гайды");
    const guides = await texts("#news-list .news-item-meta");
    assert.ok(guides.length >= 1 && guides.every((meta) => meta.endsWith("Гайды")), guides.join("; "));
    await click('.nav [data-target="home"]');
    await driver.findElement(By.css('#home-news-list [data-news-id="11"]')).click();
    await waitFor(driver, "return document.body.dataset.page === 'news'");
    assert.deepEqual(await texts('#news-filters .chip[aria-pressed="true"]'), ["Все"]);
    assert.equal(await driver.executeScript("return document.querySelector('#news-list .current').dataset.newsId"), "11");
  });

  test("article links: a loaded article and a wiki page open inside, the rest in the browser", async () => {
    await driver.findElement(By.css('#news-list [data-news-id="12"]')).click();
    await articleLoaded("news-article");
    await driver.findElement(By.css('#news-article .article-body a[href$="/articles/view/8"]')).click();
    await waitFor(driver, "return document.querySelector('#news-list .current')?.dataset.newsId === '8'");

    await driver.findElement(By.css('#news-list [data-news-id="10"]')).click();
    await articleLoaded("news-article");
    await driver.findElement(By.css('#news-article .article-body a[href*="/wiki/?c="]')).click();
    await waitFor(driver, "return document.body.dataset.page === 'wiki'");
    await articleLoaded("wiki-article");
    assert.equal(await driver.executeScript("return document.querySelector('#wiki-article .article-title').textContent"), "Туманные болота");

    // An article that is not among the loaded ten, a script link and "Читать на сайте".
    await addFault(site, {
      path: "/articles/api/view",
      times: 1,
      body: JSON.stringify({ ok: true, contentHtml: '<p><a href="velmoraarticle:99">старая</a> <a href="javascript:alert(1)">скрипт</a></p>' }),
    });
    await click('.nav [data-target="news"]');
    await driver.findElement(By.css('#news-list [data-news-id="5"]')).click();
    await waitFor(driver, "return !!document.querySelector('#news-article .article-body a')");
    const before = browser.opened().length;
    await clickText("#news-article .article-body a", "скрипт");
    await clickText("#news-article .article-body a", "старая");
    await click("#news-article .site-link");
    const opened = (await waitForOpened(before + 2)).slice(before);
    assert.deepEqual(opened, [`${site.origin}/articles/view/99`, `${site.origin}/articles/view/5`]);
    assert.equal(await driver.getCurrentUrl(), "velmora://app/index.html");
  });

  test("the wiki: a tree of top-level categories, search across nested ones, steps between pages", async () => {
    await click('.nav [data-target="wiki"]');
    await waitFor(driver, "return document.querySelectorAll('#wiki-tree > .wiki-branch').length > 0");
    const index = JSON.parse(readFileSync(new URL("../../tools/site/content/wiki/index.json", import.meta.url), "utf8"));
    const topLevel = index.filter((c) => !c.parentSlug).sort((a, b) => a.sort - b.sort).map((c) => c.name);
    assert.deepEqual(await texts("#wiki-tree > .wiki-branch > summary"), topLevel);
    await driver.findElement(By.id("wiki-search")).sendKeys("катак");
    assert.deepEqual(await texts("#wiki-tree .wiki-link"), ["Катакомбы Велморы"]);
    assert.deepEqual(await texts("#wiki-count"), ["Найдено: 1 статья"]);
    await click("#wiki-tree .wiki-link");
    await articleLoaded("wiki-article");
    const steps = await texts("#wiki-article .wiki-step");
    assert.ok(steps.length >= 1 && steps.every((s) => /^(Назад|Дальше): \S/.test(s)), steps.join("; "));
    const siteLink = await driver.executeScript("return document.querySelector('#wiki-article .site-link').getAttribute('href')");
    assert.equal(siteLink, `${site.origin}/wiki/?c=mir-regiony-podzemelya&p=katakomby`);
    await driver.findElement(By.id("wiki-search")).clear();
    await driver.executeScript("document.getElementById('wiki-search').dispatchEvent(new Event('input'))");
    await driver.findElement(By.id("wiki-search")).sendKeys("нет такой статьи");
    assert.deepEqual(await texts("#wiki-count"), ["Ничего не найдено."]);
    assert.equal((await texts("#wiki-tree > *")).length, 0);
    await driver.executeScript("const s = document.getElementById('wiki-search'); s.value = ''; s.dispatchEvent(new Event('input'))");
    const open = await texts("#wiki-tree details[open] > summary");
    assert.ok(open.includes("Подземелья") && open.includes("Мир"), open.join("; "));
  });

  test("the rules: one section per menu link whose section exists", async () => {
    await click('.nav [data-target="rules"]');
    await waitFor(driver, "return document.querySelectorAll('#rules-list .rules-item').length > 0");
    const names = await texts("#rules-list .rules-item");
    assert.equal(names.length, 5);
    assert.ok(!names.includes("Архив правок"), names.join("; "));
    await clickText("#rules-list .rules-item", names[2]);
    assert.equal(await driver.executeScript("return document.querySelector('#rules-article .article-title').textContent"), names[2]);
    assert.ok((await texts("#rules-article .article-body"))[0].length > 20);
  });

  test("with the site down the news comes from the cache, with the offline notice", async () => {
    await addFault(site, { status: 503 });
    await inPage(driver, "const news = await import('./news.js'); await news.refreshNews();");
    assert.equal(await driver.executeScript("return document.getElementById('toast').textContent"),
      "Нет связи с сайтом, показаны сохранённые новости");
    assert.equal((await texts("#home-news-list .news-item")).length, 3);
  });
});

describe("first start without cache while the site is down", () => {
  test("news shows its failure, wiki and rules their unavailable notes; the wiki loads once the site is back", async () => {
    await driver.quit();
    // The site's deployment file stays in the first scratch folder, which goes at the end.
    earlier.push(folders);
    folders = scratchFolders({ game: false });
    driver = await startLauncher({ display, folders, deploymentFile: site.deploymentFile });
    await waitForStart(driver);
    const failed = "Не удалось загрузить новости. Проверьте подключение к интернету.";
    await waitFor(driver, "return document.querySelector('#home-news-list .note')?.textContent === arguments[0]", 10000, failed);
    await click('.nav [data-target="news"]');
    assert.deepEqual(await texts("#news-list .note"), [failed]);
    assert.deepEqual(await texts("#news-article .note"), [failed]);
    assert.ok(!existsSync(join(folders.config, "Velmora", "news-cache.json")));

    await click('.nav [data-target="wiki"]');
    await waitFor(driver, "return document.querySelector('#wiki-tree .note')?.textContent === 'Вики сейчас недоступна.'");
    await click('.nav [data-target="rules"]');
    await waitFor(driver, "return document.querySelector('#rules-article .note')?.textContent === 'Правила сейчас недоступны.'");
    assert.equal(await driver.executeScript("return document.querySelector('#rules-article .site-link').getAttribute('href')"), `${site.origin}/rules`);

    await resetSite(site);
    await click('.nav [data-target="wiki"]');
    await waitFor(driver, "return document.querySelectorAll('#wiki-tree > .wiki-branch').length > 0");
    assert.deepEqual(await texts("#wiki-article .note"), ["Выберите статью слева."]);
  });
});
