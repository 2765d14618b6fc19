// The community site turned hostile: articles, wiki pages and rules full of script tags, event handlers, script
// and data addresses, SVG and MathML tricks, parser-confusion vectors and DOM clobbering. Each would set
// `hostileRan` in the launcher's page and ask for a command if it ran. None may: not the scripts, not the bridge,
// not even an attempt that the page's policy had to stop.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By } from "selenium-webdriver";
import { invokeFromPage, launcherWindow } from "./harness.mjs";
import { fakeBrowser, hostileContentFolder, waitFor } from "./site_support.mjs";

let folders;
let site;
let browser;
let driver;

launcherWindow({
  game: false,
  site: (folders) => ({ args: ["--content", hostileContentFolder(folders)] }),
  prepare(folders) {
    browser = fakeBrowser(folders);
  },
  ready: async (window) => {
    ({ folders, site, driver } = window);
    await driver.executeScript(
      "window.violations = []; document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.effectiveDirective + ' ' + e.blockedURI));",
    );
  },
});

const ALLOWED = ["P", "H1", "H2", "H3", "H4", "UL", "OL", "LI", "STRONG", "B", "EM", "I", "U", "S", "BLOCKQUOTE", "CODE",
  "PRE", "BR", "HR", "A", "IMG", "DIV", "TABLE", "THEAD", "TBODY", "TR", "TH", "TD"];

// Every element drawn from site HTML: an allowed tag, no attribute but an address, alt text and lazy loading,
// every address on the web.
async function assertOnlySafeMarkup(view) {
  const found = await driver.executeScript(
    `const bad = [];
     for (const e of document.querySelectorAll(arguments[0] + ' .article-body *')) {
       if (!arguments[1].includes(e.tagName)) bad.push('tag ' + e.tagName);
       for (const a of e.attributes) {
         if (!['href', 'src', 'alt', 'loading'].includes(a.name)) bad.push(e.tagName + ' ' + a.name);
         else if ((a.name === 'href' || a.name === 'src') && !/^https?:\\/\\//.test(a.value)) bad.push(e.tagName + ' ' + a.value);
       }
     }
     return bad;`,
    `#${view}`,
    ALLOWED,
  );
  assert.deepEqual(found, [], view);
}

// Waits for the whole body to be drawn: every hostile text ends with a plain closing paragraph.
async function waitForBody(view) {
  try {
    await waitFor(driver, "const b = document.querySelector(arguments[0] + ' .article-body'); return !!b && /Конец|Все ссылки/.test(b.textContent)", 15000, `#${view}`);
  } catch (error) {
    const text = await driver.executeScript("return document.querySelector(arguments[0])?.textContent", `#${view}`);
    throw new Error(`${view} never showed its body: ${text}`);
  }
}

async function assertNothingRan() {
  await new Promise((r) => setTimeout(r, 500));
  const state = await driver.executeScript(
    "return { ran: window.hostileRan === undefined ? 'nothing' : String(window.hostileRan), violations: window.violations, url: location.href }",
  );
  assert.deepEqual(state, { ran: "nothing", violations: [], url: "velmora://app/index.html" });
  assert.ok(!existsSync(join(folders.config, "Velmora", "settings.json")), "no command may have run");
  assert.equal((await invokeFromPage(driver, "get_state")).value.settings.embers, true);
}

describe("a hostile site", () => {
  test("titles, tags and excerpts are text", async () => {
    await waitFor(driver, "return document.querySelectorAll('#home-news-list .news-item').length === 3");
    const titles = await driver.executeScript("return [...document.querySelectorAll('#home-news-list .news-item-title')].map((e) => e.textContent)");
    assert.equal(titles[0], '<img src=x onerror="top.hostileRan=301">Заголовок с картинкой');
    await driver.findElement(By.css('.nav [data-target="news"]')).click();
    const chips = await driver.executeScript("return [...document.querySelectorAll('#news-filters .chip')].map((e) => e.textContent)");
    assert.ok(chips.includes("<script>top.hostileRan=302</script>"), chips.join(" | "));
    await assertNothingRan();
  });

  test("every article renders its harmless part and nothing else", async () => {
    for (const id of [1, 2, 3, 4]) {
      await driver.findElement(By.css('.nav [data-target="news"]')).click();
      await driver.findElement(By.css(`#news-list [data-news-id="${id}"]`)).click();
      await waitForBody("news-article");
      await assertOnlySafeMarkup("news-article");
    }
    await assertNothingRan();
    // The clobbering article did not replace the page's own elements.
    assert.equal(await driver.executeScript("return document.getElementById('home-news-list').classList.contains('home-news-list')"), true);
  });

  test("links without a safe address do nothing; the others go where they should", async () => {
    await driver.findElement(By.css('.nav [data-target="news"]')).click();
    await driver.findElement(By.css('#news-list [data-news-id="4"]')).click();
    await waitFor(driver, "return !!document.querySelector('#news-article .article-body ul')");
    const hrefs = await driver.executeScript("return [...document.querySelectorAll('#news-article .article-body a')].map((a) => a.getAttribute('href'))");
    assert.deepEqual(hrefs.slice(0, 10), Array(10).fill(null));
    for (const link of await driver.findElements(By.css("#news-article .article-body a:not([href])"))) {
      assert.ok(await link.isDisplayed());
      await link.click();
    }
    // At the foot of a long list; a script click is a click all the same for the page's link handling.
    await driver.executeScript("document.querySelector('#news-article .article-body a[href$=\"/rules\"]').click()");
    await driver.wait(async () => browser.opened().length === 1, 5000);
    assert.deepEqual(browser.opened(), [`${site.origin}/rules`]);
    await driver.executeScript("document.querySelector('#news-article .article-body a[href*=\"/wiki/?c=\"]').click()");
    await waitFor(driver, "return document.body.dataset.page === 'wiki'");
    await assertNothingRan();
  });

  test("wiki pages and their names", async () => {
    await driver.findElement(By.css('.nav [data-target="wiki"]')).click();
    await waitFor(driver, "return document.querySelectorAll('#wiki-tree .wiki-branch').length > 0");
    for (const slug of ["skripty", "razbor", "adresa"]) {
      await driver.executeScript("for (const d of document.querySelectorAll('#wiki-tree details')) d.open = true");
      await driver.findElement(By.css(`#wiki-tree [data-wiki-slug="${slug}"]`)).click();
      await waitForBody("wiki-article");
      await assertOnlySafeMarkup("wiki-article");
    }
    const names = await driver.executeScript("return [...document.querySelectorAll('#wiki-tree summary')].map((e) => e.textContent)");
    assert.ok(names[0].startsWith("<img src=x"), names.join(" | "));
    await assertNothingRan();
  });

  test("the rules, section by section", async () => {
    await driver.findElement(By.css('.nav [data-target="rules"]')).click();
    await waitFor(driver, "return document.querySelectorAll('#rules-list .rules-item').length === 3");
    for (let i = 0; i < 3; i++) {
      // Each click draws the list anew.
      await (await driver.findElements(By.css("#rules-list .rules-item")))[i].click();
      await assertOnlySafeMarkup("rules-article");
    }
    assert.equal(await driver.executeScript("return document.getElementById('rules-article').tagName"), "ARTICLE");
    await assertNothingRan();
    assert.deepEqual(browser.opened(), [`${site.origin}/rules`]);
  });
});
