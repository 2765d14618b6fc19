// A wiki of 50 000 titles in the real window: a key in the search costs the rows the screen shows, not the number of
// pages, and the count still names every hit. A window of its own, as the wiki's index is fetched once per window.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { launcherWindow } from "./harness.mjs";
import { addFault, waitFor } from "./site_support.mjs";

let site;
let driver;

launcherWindow({
  game: false,
  ready: (window) => ({ site, driver } = window),
});

describe("a wiki of 50 000 titles", () => {
  test("a key costs the screen's rows, not the site's; the count names every hit", async () => {
    const categories = Array.from({ length: 50 }, (_, c) => ({
      slug: `k${c}`,
      name: `Раздел ${c}`,
      sort: c,
      pages: Array.from({ length: 1000 }, (_, p) => ({ slug: `k${c}-${p}`, title: `Статья ${c * 1000 + p}`, sort: p })),
    }));
    await addFault(site, { path: "/wiki/api/index", body: JSON.stringify({ ok: true, categories }) });
    await driver.findElement(By.css('.nav [data-target="wiki"]')).click();
    await waitFor(driver, "return document.querySelectorAll('#wiki-tree > .wiki-branch').length > 0", 15000);
    await driver.executeScript("performance.clearMeasures('wiki-tree')");
    const search = await driver.findElement(By.id("wiki-search"));
    await search.sendKeys("с");
    assert.equal(await driver.executeScript("return document.getElementById('wiki-count').textContent"), "Найдено: 50000 статей");
    const drawn = await driver.executeScript("return document.querySelectorAll('#wiki-tree .wiki-link').length");
    assert.ok(drawn >= 20 && drawn <= 600, `${drawn} links drawn`);
    await search.sendKeys("татья 4999");
    assert.deepEqual(
      await driver.executeScript("return [...document.querySelectorAll('#wiki-tree .wiki-link')].map((e) => e.textContent)"),
      ["Статья 4999", "Статья 49990", "Статья 49991", "Статья 49992", "Статья 49993", "Статья 49994", "Статья 49995",
        "Статья 49996", "Статья 49997", "Статья 49998", "Статья 49999"],
    );
    const redraws = await driver.executeScript("return performance.getEntriesByName('wiki-tree').map((e) => e.duration)");
    assert.ok(Math.max(...redraws) < 100, `longest key ${Math.max(...redraws).toFixed(1)} ms`);
  });
});
