// Site answers at the edge, in the real window: news whose dates cannot be shown (from the offline cache and from
// the site), and a wiki whose categories form a chain 2000 deep. The page keeps answering and draws what it can.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";
import { addFault, resetSite, waitFor } from "./site_support.mjs";

let site;
let driver;

// Entries whose `created` the day formatter refuses or that is no number, then two it can show. 1e400 is written
// as it would come from the site: the launcher reads it as the largest number.
const badDates = [
  ["Без даты", undefined],
  ["Вчерашняя", '"вчера"'],
  ["Из будущего", "1e13"],
  ["Бесконечная", "1e400"],
  ["До эпохи", "-1e13"],
  ["Дробная", "1735725600.5"],
  ["Обычная", "1735725600"],
];
const newsJson = (entries) =>
  `[${entries
    .map(([title, created], id) => `{"id":${id + 1},"title":"${title}","category":"Новости"${created ? `,"created":${created}` : ""}}`)
    .join(",")}]`;

launcherWindow({
  game: false,
  prepare(folders) {
    const data = join(folders.config, "Velmora");
    mkdirSync(data, { recursive: true });
    writeFileSync(join(data, "news-cache.json"), newsJson(badDates));
  },
  // The site fails the news list from the start: the page draws the saved list.
  site: { args: ["--fault", JSON.stringify({ path: "/articles/api/list", status: 503 })] },
  ready: (window) => ({ site, driver } = window),
});

const homeNews = () =>
  driver.executeScript(
    "return [...document.querySelectorAll('#home-news-list .news-item')].map((e) => [e.querySelector('.news-item-title').textContent, e.querySelector('.news-item-meta').textContent])",
  );
const newsTitles = () =>
  driver.executeScript("return [...document.querySelectorAll('#news-list .news-item-title')].map((e) => e.textContent)");

describe("news with dates that cannot be shown", () => {
  test("from the offline cache: every entry drawn, a bad date left out", async () => {
    await waitFor(driver, "return document.querySelectorAll('#home-news-list .news-item').length === 3", 15000);
    assert.deepEqual(await homeNews(), [
      ["Без даты", "новости"],
      ["Вчерашняя", "новости"],
      ["Из будущего", "новости"],
    ]);
    await driver.findElement(By.css('.nav [data-target="news"]')).click();
    assert.deepEqual(await newsTitles(), badDates.map(([title]) => title));
    const metas = await driver.executeScript("return [...document.querySelectorAll('#news-list .news-item')].map((e) => e.textContent)");
    assert.match(metas.at(-1), /1 января/);
    assert.match(metas.at(-2), /1 января/);
  });

  test("from the site: the fresh list replaces the saved one, drawn whole", async () => {
    await resetSite(site);
    const fresh = [["Свежая", '"завтра"'], ...badDates];
    await addFault(site, { path: "/articles/api/list", body: `{"ok":true,"articles":${newsJson(fresh)}}` });
    await inPage(driver, "const news = await import('./news.js'); await news.refreshNews();");
    assert.deepEqual(await newsTitles(), fresh.map(([title]) => title));
    assert.deepEqual((await homeNews()).map(([title]) => title), ["Свежая", "Без даты", "Вчерашняя"]);
    await resetSite(site);
  });
});

describe("a wiki category chain 2000 deep", () => {
  const DEPTH = 2000;
  const chain = () => ({
    ok: true,
    categories: Array.from({ length: DEPTH }, (_, i) => ({
      slug: `c${i}`,
      name: `Раздел ${i}`,
      parentSlug: i === 0 ? null : `c${i - 1}`,
      sort: 1,
      pages: [{ slug: `p${i}`, title: `Статья ${i}`, sort: 1 }],
    })),
  });

  test("the page answers, the tree shows, and each redraw while typing stays short", async () => {
    await addFault(site, { path: "/wiki/api/index", body: JSON.stringify(chain()) });
    const start = Date.now();
    await driver.findElement(By.css('.nav [data-target="wiki"]')).click();
    await waitFor(driver, "return document.querySelectorAll('#wiki-tree > .wiki-branch').length === 1", 15000);
    assert.ok(Date.now() - start < 5000, `the tree took ${Date.now() - start} ms`);

    await driver.executeScript("performance.clearMeasures('wiki-tree')");
    const search = await driver.findElement(By.id("wiki-search"));
    await search.sendKeys("статья 19");
    // 19, 190–199, 1900–1999
    assert.equal(await driver.executeScript("return document.getElementById('wiki-count').textContent"), "Найдено: 111 статей");
    // Scrolled to its end, the list has drawn every hit.
    await waitFor(driver, `const tree = document.getElementById('wiki-tree'); tree.scrollTop = tree.scrollHeight;
      return tree.querySelectorAll('.wiki-link').length === 111`, 5000);
    for (let i = 0; i < 9; i++) await search.sendKeys("\uE003");
    await waitFor(driver, "return document.querySelectorAll('#wiki-tree > .wiki-branch').length === 1", 5000);
    const redraws = await driver.executeScript("return performance.getEntriesByName('wiki-tree').map((e) => e.duration)");
    assert.equal(redraws.length, 18);
    // Generous for a loaded test machine; bench/site_content.sh holds the frame's budget.
    assert.ok(Math.max(...redraws) < 200, `longest redraw ${Math.max(...redraws).toFixed(1)} ms`);

    // The deepest page opened: nested to the fixed depth, the rest of the chain flat in the deepest shown branch.
    await inPage(driver, "(await import('./wiki.js')).openWikiPage('p1999');");
    await waitFor(driver, "return document.querySelector('#wiki-tree [aria-current=page]')?.dataset.wikiSlug === 'p1999'", 5000);
    const nesting = await driver.executeScript(
      "let depth = 0; for (let at = document.querySelector('#wiki-tree [aria-current=page]'); at; at = at.parentElement) if (at.localName === 'details' && at.open) depth++; return depth",
    );
    assert.equal(nesting, (await inPage(driver, "return (await import('./wiki.js')).WIKI_TREE_DEPTH;")) + 1);
  });
});
