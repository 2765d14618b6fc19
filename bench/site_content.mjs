// The site pages in the real window, with the script engine's JIT off (the launcher's default) and on, side by side:
// - the news page's render path (fetch_news, the list, fetch_article, the sanitiser) against the same fetches with
//   the body set through innerHTML;
// - the wiki search over 500 pages while typing: each redraw and the longest animation frame;
// - a 15 MB article built in slices against innerHTML: time to painted, and the longest task meanwhile;
// - the window's memory (PSS of the launcher and its engine processes) at rest and after the search, beside a
//   minimal WebKitGTK window with the same engine setting.
// - the wiki tree of a category chain 2000 deep while typing;
// - the goals of the one content pipeline: a 1.9 MB article built in slices against innerHTML (time and longest
//   task), rules of 14.5 MB from the site to the first section shown (longest task), and a key in the wiki search
//   over 50 000 titles (the list's own work, and the key's frame).
// The two settings take turns, round by round, so a change in the machine's load falls on both; medians are shown.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import {
  launcherEnvironment,
  removeScratch,
  scratchFolders,
  startDisplay,
  startLauncher,
  startSite,
  stopAll,
  waitForStart,
} from "../tests/e2e/harness.mjs";
import { addFault, resetSite } from "../tests/e2e/site_support.mjs";
import { withDriverSession } from "./driver_session.mjs";
import { memoryOf, processTree } from "./process_memory.mjs";

const RUNS = Number(process.env.BENCH_RUNS ?? 15);
const ARTICLE_RUNS = Number(process.env.BENCH_ARTICLE_RUNS ?? 2);
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 2);
const IDLE_MS = 5000;
const FRAME_BUDGET_MS = 16;
const minimalWindow = process.env.MINIMAL_WINDOW;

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

// 25 categories in two levels, 20 pages each.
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

// Each category the child of the one before, one page each.
function deepWiki(depth) {
  const categories = Array.from({ length: depth }, (_, i) => ({
    slug: `c${i}`,
    name: `Раздел ${i}`,
    parentSlug: i === 0 ? null : `c${i - 1}`,
    sort: 1,
    pages: [{ slug: `p${i}`, title: `Статья ${i}`, sort: 1 }],
  }));
  return { ok: true, categories };
}

async function openLauncher(display, folders, site, env) {
  const driver = await startLauncher({ display, folders, deploymentFile: site.deploymentFile, env });
  await waitForStart(driver);
  await driver.manage().setTimeouts({ script: 300000 });
  return driver;
}

const windowMemory = (driver) => memoryOf(processTree(driver.processGroup));

async function newsRender(driver, site) {
  await addFault(site, { path: "/articles/api/view", body: JSON.stringify({ ok: true, id: 12, contentHtml: bigArticle() }) });
  await driver.findElement(By.css('.nav [data-target="news"]')).click();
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
  await driver.executeScript("document.getElementById('news-article').replaceChildren()");
  await resetSite(site);
  return { sanitiser: median(times.sanitiser), innerHTML: median(times.innerHTML) };
}

// The wiki page with `index`, then `words` typed into its search and erased key by key: the page's own measure of
// each redraw, and each key's frame: from the input event to the end of the next rendering update (a message posted
// from the animation frame arrives once style, layout and paint are done).
async function wikiTyping(driver, site, index, words) {
  await addFault(site, { path: "/wiki/api/index", body: JSON.stringify(index) });
  await driver.findElement(By.css('.nav [data-target="wiki"]')).click();
  await driver.wait(async () => driver.executeScript("return document.querySelectorAll('#wiki-tree > .wiki-branch').length > 0"), 60000);
  await driver.executeScript(`performance.clearMeasures('wiki-tree');
    window.keyFrames = [];
    addEventListener('input', () => {
      const start = performance.now();
      requestAnimationFrame(() => {
        const mark = 'bench-frame-' + Math.random();
        const arrived = (event) => {
          if (event.data !== mark) return;
          window.removeEventListener('message', arrived);
          window.keyFrames.push(performance.now() - start);
        };
        window.addEventListener('message', arrived);
        window.postMessage(mark, '*');
      });
    }, true);`);
  const search = await driver.findElement(By.id("wiki-search"));
  for (const word of words) {
    await search.sendKeys(word);
    for (let i = 0; i < word.length; i++) await search.sendKeys("\uE003");
  }
  await sleep(500);
  const redraws = await driver.executeScript("return performance.getEntriesByName('wiki-tree').map((e) => e.duration)");
  const frames = await driver.executeScript("return window.keyFrames");
  await resetSite(site);
  return {
    redraws: redraws.length,
    medianRedraw: median(redraws),
    longestRedraw: Math.max(...redraws),
    frames: frames.length,
    medianFrame: median(frames),
    longestFrame: Math.max(...frames),
    slowFrames: frames.filter((f) => f > FRAME_BUDGET_MS).length,
  };
}

// The probe of the longest task: the longest gap between turns of a message the window posts to itself, a task each
// turn. (A message channel's ports go through the engine's network process: their turns would measure its round
// trips too, and load it.) Answers the function that stops it and tells the longest gap.
const PROBE_FUNCTION = `() => {
  const mark = 'bench-probe-' + Math.random();
  const state = { longest: 0, on: true };
  let last = performance.now();
  const turn = (event) => {
    if (event.data !== mark) return;
    const now = performance.now();
    state.longest = Math.max(state.longest, now - last);
    last = now;
    if (state.on) window.postMessage(mark, '*'); else window.removeEventListener('message', turn);
  };
  window.addEventListener('message', turn);
  window.postMessage(mark, '*');
  return () => { state.on = false; return state.longest; };
}`;

// A 15 MB article (about 150 000 paragraphs), built in the news view by the page's sliced build and by innerHTML,
// alternately: time from the text to painted, and the longest task meanwhile (the longest gap between turns of a
// probe that posts itself a message each turn). The parse alone is timed too. The wiki page is in front meanwhile, so
// the view is not shown: the figures are the pipeline's own work against the parse and build of innerHTML, without
// layout or paint (in a shown view, innerHTML of 15 MB is one task of many seconds, which the page watch ends).
async function articleBuild(driver, megabytes = 15) {
  const answer = await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const runs = arguments[0];
     const megabytes = arguments[1];
     (async () => {
       const { buildArticle } = await import('./sanitize.js');
       const { SITE } = await import('./site.js');
       const parts = [];
       let length = 0;
       const encoder = new TextEncoder();
       for (let i = 0; length < megabytes * 1024 * 1024; i++) {
         const part = '<p class="x">Абзац номер ' + i + ' с <b>выделением</b>, <a href="/wiki/?c=a&p=' + i + '">ссылкой</a> и текстом.</p>';
         parts.push(part);
         length += encoder.encode(part).length;
       }
       const text = parts.join('');
       const view = document.getElementById('news-article');
       const paint = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
       const probe = ${PROBE_FUNCTION};
       const results = { sliced: [], innerHTML: [], longestTask: { sliced: 0, innerHTML: 0 }, parse: [] };
       for (let run = 0; run < runs * 2; run++) {
         const variant = run % 2 === 0 ? 'sliced' : 'innerHTML';
         view.replaceChildren();
         await paint();
         const body = document.createElement('div');
         body.className = 'article-body';
         view.append(body);
         const stop = probe();
         const start = performance.now();
         if (variant === 'sliced') await buildArticle(text, body, SITE);
         else body.innerHTML = text;
         body.getBoundingClientRect();
         await paint();
         results[variant].push(performance.now() - start);
         results.longestTask[variant] = Math.max(results.longestTask[variant], stop());
         const parseStart = performance.now();
         new DOMParser().parseFromString(text, 'text/html');
         results.parse.push(performance.now() - parseStart);
       }
       view.replaceChildren();
       done({ bytes: length, paragraphs: parts.length, ...results });
     })().catch((e) => done(String(e)));`,
    ARTICLE_RUNS,
    megabytes,
  );
  if (typeof answer === "string") throw new Error(answer);
  return {
    megabytes: answer.bytes / 1024 / 1024,
    paragraphs: answer.paragraphs,
    sliced: median(answer.sliced),
    innerHTML: median(answer.innerHTML),
    longestTask: answer.longestTask,
    parse: median(answer.parse),
  };
}

const PROBE = `window.longestTask = (${PROBE_FUNCTION})();`;

// Rules of about 14.5 MB (two sections), from the click on the page to the first section built and painted, and the
// longest task meanwhile.
async function bigRules(driver, site) {
  const paragraph = (i) => `<p>Пункт ${i}: игрок не использует сторонние программы, <b>нарушение</b> ведёт к бану.</p>`;
  const parts = ['<a class="rules-menu-link" href="#a">Общие</a><a class="rules-menu-link" href="#b">Бои</a><section id="a">'];
  let length = 0;
  for (let i = 0; length < 14.5 * 1024 * 1024; i++) {
    const part = paragraph(i);
    parts.push(part);
    length += Buffer.byteLength(part);
    if (i === 999) parts.push('</section><section id="b">');
  }
  parts.push("</section>");
  await addFault(site, { path: "/rules", contentType: "text/html; charset=utf-8", body: parts.join("") });
  await driver.executeScript(PROBE + "window.rulesStart = performance.now();");
  await driver.findElement(By.css('.nav [data-target="rules"]')).click();
  await driver.wait(async () => driver.executeScript("return document.querySelectorAll('#rules-article .article-body p').length === 1000"), 300000);
  const answer = await driver.executeAsyncScript(`const done = arguments[0];
    requestAnimationFrame(() => setTimeout(() => done({ took: performance.now() - window.rulesStart, longest: window.longestTask() }), 0));`);
  await resetSite(site);
  return { megabytes: length / 1024 / 1024, ...answer };
}

// 50 categories of 1000 pages.
function hugeWiki() {
  return {
    ok: true,
    categories: Array.from({ length: 50 }, (_, c) => ({
      slug: `k${c}`,
      name: `Раздел ${c}`,
      sort: c,
      pages: Array.from({ length: 1000 }, (_, p) => ({ slug: `k${c}-${p}`, title: `Статья о ремесле ${c * 1000 + p}`, sort: p })),
    })),
  };
}

// A minimal WebKitGTK window (bench/minimal_window.c) showing a one-line page, at rest: the engine's floor.
function minimalWindowMemory(env, page) {
  const capabilities = {
    browserName: "minimal",
    "webkitgtk:browserOptions": { binary: minimalWindow, args: [pathToFileURL(page).href, "--automation"] },
  };
  return withDriverSession({ driver: "WebKitWebDriver", capabilities, env }, async (driver, { root }) => {
    await driver.wait(async () => driver.executeScript("return document.readyState === 'complete'"), 15000);
    await sleep(IDLE_MS);
    return memoryOf(processTree(root));
  });
}

const fixed = (value, digits = 1) => value.toFixed(digits);
const row = (label, values) => console.log(`  ${label.padEnd(46)}${values.map((v) => String(v).padStart(12)).join("")}`);

// One round of every measure with one engine setting: a minimal window, a launcher for the news, the 500-page wiki
// and the article, and a fresh one for the deep wiki (the page loads the wiki's index once).
async function measureRound(display, folders, site, env, minimalPage) {
  const round = { minimal: await minimalWindowMemory({ ...launcherEnvironment({ display, folders }), ...env }, minimalPage) };
  const driver = await openLauncher(display, folders, site, env);
  try {
    await sleep(IDLE_MS);
    round.atRest = windowMemory(driver);
    round.news = await newsRender(driver, site);
    round.wiki = await wikiTyping(driver, site, bigWiki(), ["статья номер 4", "ремесле 1"]);
    round.afterSearch = windowMemory(driver);
    round.article = await articleBuild(driver);
    round.article19 = await articleBuild(driver, 1.9);
    round.rules = await bigRules(driver, site);
  } finally {
    await driver.quit().catch(() => {});
  }
  const hugeDriver = await openLauncher(display, folders, site, env);
  try {
    round.huge = await wikiTyping(hugeDriver, site, hugeWiki(), ["статья о ремесле 4", "ремесле 1"]);
  } finally {
    await hugeDriver.quit().catch(() => {});
  }
  const deepDriver = await openLauncher(display, folders, site, env);
  try {
    round.deep = await wikiTyping(deepDriver, site, deepWiki(2000), ["статья 19", "статья 5"]);
  } finally {
    await deepDriver.quit().catch(() => {});
  }
  return round;
}

function report(engines) {
  // A figure of an engine setting: the median over its rounds.
  const each = (figure) => engines.map((engine) => median(engine.rounds.map(figure)));
  const shown = (figure, digits) => each(figure).map((value) => fixed(value, digits));
  const pair = (first, second) => each(first).map((value, i) => `${fixed(value)}/${fixed(each(second)[i])}`);
  const typingRows = (of) => {
    row("redraws", each((r) => of(r).redraws));
    row("redraw, median / longest ms", pair((r) => of(r).medianRedraw, (r) => of(r).longestRedraw));
    row("key to frame done, median / longest ms", pair((r) => of(r).medianFrame, (r) => of(r).longestFrame));
    row(`keys over ${FRAME_BUDGET_MS} ms (goal 0) / all`, each((r) => `${of(r).slowFrames}/${of(r).frames}`));
  };
  const article = engines[0].rounds[0].article;
  console.log(`\nmedians of ${ROUNDS} rounds, the engine settings alternating`);
  console.log(`script engine (JSC_useJIT)${" ".repeat(22)}${engines.map((e) => e.name.padStart(12)).join("")}`);
  console.log(`news page, 10 items + 200 KB body, fetch to painted (median of ${RUNS} a round):`);
  row("sanitiser ms", shown((r) => r.news.sanitiser));
  row("innerHTML ms", shown((r) => r.news.innerHTML));
  row("ratio (goal ≤ 1.20)", shown((r) => r.news.sanitiser / r.news.innerHTML, 2));
  console.log("wiki search over 500 pages while typing and erasing:");
  typingRows((r) => r.wiki);
  console.log(`${fixed(article.megabytes)} MB article (${article.paragraphs} paragraphs), text to painted (median of ${ARTICLE_RUNS} a round):`);
  row("built in slices ms", shown((r) => r.article.sliced, 0));
  row("innerHTML ms", shown((r) => r.article.innerHTML, 0));
  row("ratio (goal ≤ 1.5)", shown((r) => r.article.sliced / r.article.innerHTML, 2));
  row("longest task, built in slices ms (goal ≤ 50)", shown((r) => r.article.longestTask.sliced, 0));
  row("longest task, innerHTML ms", shown((r) => r.article.longestTask.innerHTML, 0));
  row("the text's parse alone (DOMParser) ms", shown((r) => r.article.parse, 0));
  console.log("memory, PSS of the window's processes (MB):");
  row("minimal WebKitGTK window at rest", shown((r) => r.minimal.pss));
  row("launcher at rest", shown((r) => r.atRest.pss));
  row("launcher after the search", shown((r) => r.afterSearch.pss));
  row("at rest / minimal (goal ≤ 1.3)", shown((r) => r.atRest.pss / r.minimal.pss, 2));
  row("after the search / minimal", shown((r) => r.afterSearch.pss / r.minimal.pss, 2));
  console.log("wiki tree of a category chain 2000 deep while typing and erasing:");
  typingRows((r) => r.deep);
  const article19 = engines[0].rounds[0].article19;
  const rules = engines[0].rounds[0].rules;
  console.log("goals of the content pipeline:");
  console.log(`${fixed(article19.megabytes)} MB article (${article19.paragraphs} paragraphs), text to painted:`);
  row("built in slices ms", shown((r) => r.article19.sliced, 0));
  row("innerHTML ms", shown((r) => r.article19.innerHTML, 0));
  row("ratio (goal ≤ 1.5)", shown((r) => r.article19.sliced / r.article19.innerHTML, 2));
  row("longest task, built in slices ms (goal ≤ 50)", shown((r) => r.article19.longestTask.sliced, 0));
  row("longest task, innerHTML ms", shown((r) => r.article19.longestTask.innerHTML, 0));
  console.log(`${fixed(rules.megabytes)} MB of rules, click to the first section painted:`);
  row("ms", shown((r) => r.rules.took, 0));
  row("longest task ms (goal ≤ 50)", shown((r) => r.rules.longest, 0));
  console.log("wiki search over 50 000 titles while typing and erasing:");
  row("the list's own work per key, median / longest ms (goal < 16)", pair((r) => r.huge.medianRedraw, (r) => r.huge.longestRedraw));
  row("key to frame done, median / longest ms", pair((r) => r.huge.medianFrame, (r) => r.huge.longestFrame));
  row(`keys over ${FRAME_BUDGET_MS} ms / all`, each((r) => `${r.huge.slowFrames}/${r.huge.frames}`));
}

async function main() {
  const display = await startDisplay();
  const folders = scratchFolders({ game: false });
  const site = await startSite(folders);
  const minimalPage = join(folders.root, "minimal.html");
  writeFileSync(minimalPage, "<!doctype html><meta charset=utf-8><title>minimal</title><p>Velmora</p>\n");
  // BENCH_JIT=on or off measures one setting alone.
  const engines = [
    { name: "JIT off", env: { JSC_useJIT: "0" }, rounds: [] },
    { name: "JIT on", env: { JSC_useJIT: "1" }, rounds: [] },
  ].filter((engine) => !process.env.BENCH_JIT || engine.name === `JIT ${process.env.BENCH_JIT}`);
  try {
    for (let round = 1; round <= ROUNDS; round++) {
      for (const engine of engines) {
        engine.rounds.push(await measureRound(display, folders, site, engine.env, minimalPage));
        console.log(`round ${round}, ${engine.name}: measured`);
      }
    }
    report(engines);
  } finally {
    await stopAll();
    removeScratch(folders);
  }
}

await main();
