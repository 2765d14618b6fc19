// The news page's render path (fetch_news, the list, fetch_article, the sanitiser) against the same fetches with the
// body set through innerHTML, in the same window and run; then the wiki search over a 500-page tree.
import { By } from "selenium-webdriver";
import {
  removeScratch,
  scratchFolders,
  startDisplay,
  startLauncher,
  startSite,
  stopAll,
  waitForStart,
} from "../tests/e2e/harness.mjs";
import { addFault } from "../tests/e2e/site_support.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 15);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// About 200 KB of the markup articles use: headings, paragraphs with inline markup and links, lists, images.
function bigArticle() {
  const parts = [];
  for (let i = 0; parts.join("").length < 200 * 1024; i++) {
    parts.push(
      `<h2>Раздел ${i}</h2><p class="lead" style="color:red">Текст раздела <strong>${i}</strong> с <a href="velmorawiki:osnovy/pervye-shagi">ссылкой</a>, ` +
        `<em>выделением</em> и <a href="https://example.org/${i}">внешней ссылкой</a>. Ещё немного обычного текста для объёма абзаца.</p>` +
        `<ul><li>первый пункт</li><li>второй пункт <code>/команда ${i}</code></li></ul><img src="/uploads/news/boss.svg" alt="босс ${i}">`,
    );
  }
  return parts.join("");
}

function bigWiki() {
  const categories = [];
  let page = 0;
  for (let c = 0; c < 25; c++) {
    const pages = [];
    for (let p = 0; p < 20; p++, page++) pages.push({ slug: `page-${page}`, title: `Статья номер ${page} о ремесле ${c}`, sort: p });
    categories.push({ slug: `cat-${c}`, name: `Категория ${c}`, parentSlug: c % 5 === 0 ? null : `cat-${c - (c % 5)}`, sort: c, pages });
  }
  return { ok: true, categories };
}

async function main() {
  const display = await startDisplay();
  const folders = scratchFolders({ game: false });
  const site = await startSite(folders);
  const driver = await startLauncher({ display, folders, deploymentFile: site.deploymentFile });
  try {
    await waitForStart(driver);
    await addFault(site, { path: "/articles/api/view", body: JSON.stringify({ ok: true, id: 12, contentHtml: bigArticle() }) });
    await driver.findElement(By.css('.nav [data-target="news"]')).click();
    await driver.manage().setTimeouts({ script: 60000 });

    const times = { sanitiser: [], innerHTML: [] };
    for (let run = 0; run < RUNS * 2 + 2; run++) {
      const variant = run % 2 === 0 ? "sanitiser" : "innerHTML";
      const took = await driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const variant = arguments[0];
         (async () => {
           const { copyArticleNodes } = await import('./sanitize.js');
           const { escapeHtml, formatDayMonth } = await import('./text.js');
           const { renderNewsListFrom } = await import('./news.js');
           const { SITE } = await import('./site.js');
           const invoke = window.velmora.invoke;
           const list = document.getElementById('news-list');
           const view = document.getElementById('news-article');
           const paint = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
           list.replaceChildren(); view.replaceChildren();
           await paint();
           const start = performance.now();
           const { articles } = await invoke('fetch_news');
           const article = await invoke('fetch_article', { id: articles[0].id });
           if (variant === 'sanitiser') {
             renderNewsListFrom(articles, list);
             const body = document.createElement('div');
             body.className = 'article-body';
             view.append(body);
             copyArticleNodes(article.contentHtml, body, SITE);
           } else {
             list.innerHTML = articles.map((e) => '<button type="button" class="news-item"><span class="news-item-meta">' +
               escapeHtml(formatDayMonth(e.created * 1000)) + '</span><span class="news-item-title">' + escapeHtml(e.title) + '</span></button>').join('');
             view.innerHTML = '<div class="article-body">' + article.contentHtml + '</div>';
           }
           view.getBoundingClientRect();
           await paint();
           done(performance.now() - start);
         })().catch((e) => done(String(e)));`,
        variant,
      );
      if (typeof took !== "number") throw new Error(took);
      if (run >= 2) times[variant].push(took);
    }
    const sanitiser = median(times.sanitiser);
    const plain = median(times.innerHTML);
    console.log(`news page, 10 items + 200 KB body, fetch to painted (median of ${RUNS}):`);
    console.log(`  sanitiser   ${sanitiser.toFixed(1)} ms`);
    console.log(`  innerHTML   ${plain.toFixed(1)} ms`);
    console.log(`  ratio       ${(sanitiser / plain).toFixed(2)} (goal ≤ 1.20)`);

    await addFault(site, { path: "/wiki/api/index", body: JSON.stringify(bigWiki()) });
    await driver.findElement(By.css('.nav [data-target="wiki"]')).click();
    await driver.wait(async () => driver.executeScript("return document.querySelectorAll('#wiki-tree .wiki-branch').length === 25"), 15000);
    await driver.executeScript("performance.clearMeasures('wiki-tree'); window.longFrames = []; let last = performance.now(); const tick = (t) => { window.longFrames.push(t - last); last = t; if (window.longFrames.length < 100000) requestAnimationFrame(tick); }; requestAnimationFrame(tick);");
    const search = await driver.findElement(By.id("wiki-search"));
    for (const word of ["статья номер 4", "ремесле 1"]) {
      await search.sendKeys(word);
      for (let i = 0; i < word.length; i++) await search.sendKeys("\uE003");
    }
    const measured = await driver.executeScript("return performance.getEntriesByName('wiki-tree').map((e) => e.duration)");
    console.log(`wiki tree of 500 pages, ${measured.length} redraws while typing and erasing:`);
    console.log(`  median ${median(measured).toFixed(2)} ms, longest ${Math.max(...measured).toFixed(2)} ms (goal: every one ≤ 16 ms)`);
    const frames = await driver.executeScript("return window.longFrames.slice(2)");
    console.log(`  animation frames meanwhile: ${frames.length}, longest ${Math.max(...frames).toFixed(1)} ms, over 17 ms: ${frames.filter((f) => f > 17).length}`);
  } finally {
    await driver.quit().catch(() => {});
    await stopAll();
    removeScratch(folders);
  }
}

await main();
