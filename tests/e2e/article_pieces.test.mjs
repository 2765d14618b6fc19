// Site text parsed a piece at a time and copied a slice at a time in the real window's engine: whatever the pieces
// and slices cut through, the built article is node for node the one a copy of the whole text's parse gives, for
// every vector of the hostile corpus, for generated trees and for the wrappers site pages use; and the inert
// document the pieces are written into runs nothing and loads nothing.
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { inPage, launcherWindow } from "./harness.mjs";
import { control } from "./site_support.mjs";

const repository = new URL("../..", import.meta.url).pathname;
let site;
let driver;

launcherWindow({
  game: false,
  // With the script compiler on, the generated corpus takes seconds instead of minutes.
  env: { JSC_useJIT: "1" },
  ready: async (window) => {
    ({ site, driver } = window);
    // A piece of one character is a task of its own: the corpus takes a while.
    await driver.manage().setTimeouts({ script: 600000 });
  },
});

const hostile = join(repository, "tools/site/hostile");
const corpus = [
  ...["articles", "wiki/pages"].flatMap((folder) =>
    readdirSync(join(hostile, folder))
      .filter((name) => name.endsWith(".html"))
      .map((name) => readFileSync(join(hostile, folder, name), "utf8")),
  ),
  readFileSync(join(hostile, "rules.html"), "utf8"),
  // What a cut can fall inside: line ends, surrogate pairs, references, comments, raw text, an unclosed tag.
  "<p>строка\r\nещё\rи\nещё</p>\r\n<p>😀🐉 &amp;&#128512;&notin &lt;</p><!-- <p>не</p> --><textarea><p>текст</textarea>" +
    "<title><b>t</b></title><noscript><p>n</p></noscript><style>p{}</style><table><tr><td>1<p>2</table><p title='x",
];

test("pieces of any length give the copy of the whole text's parse", async () => {
  const differing = await inPage(
    driver,
    `const [corpus, lengths] = args;
     const { buildArticle, copyArticleNodes } = await import('./sanitize.js');
     const { SITE } = await import('./site.js');
     const differing = [];
     for (const [index, text] of corpus.entries()) {
       const whole = document.createElement('div');
       copyArticleNodes(text, whole, SITE);
       for (const pieceLength of lengths) {
         const pieces = document.createElement('div');
         if (!(await buildArticle(text, pieces, SITE, { pieceLength, sliceMs: 0 }))) differing.push([index, pieceLength, 'unfinished']);
         else if (pieces.innerHTML !== whole.innerHTML) differing.push([index, pieceLength, pieces.innerHTML.slice(0, 200)]);
       }
     }
     return differing;`,
    corpus,
    [1, 2, 3, 7, 64, 4096, 65536],
  );
  assert.deepEqual(differing, []);
});

test("the document the pieces go into runs no script and loads nothing", async () => {
  const probe = `${site.origin}/uploads/parse-probe`;
  const text =
    corpus.join("") +
    `<img src="${probe}.png" onerror="top.hostileRan = 'img'"><link rel="stylesheet" href="${probe}.css">` +
    `<iframe src="${probe}.html"></iframe><script src="${probe}.js"></script><script>top.hostileRan = 'script'</script>` +
    `<video poster="${probe}.jpg"></video><object data="${probe}.bin"></object>`;
  const ran = await inPage(
    driver,
    `const { parseSiteHtmlInPieces } = await import('./sanitize.js');
     const body = await parseSiteHtmlInPieces(args[0], { pieceLength: 5 });
     await new Promise((resolve) => setTimeout(resolve, 1000));
     return [body.querySelectorAll('img, script, iframe').length > 0, String(window.hostileRan)];`,
    text,
  );
  assert.deepEqual(ran, [true, "undefined"]);
  await sleep(500);
  const asked = JSON.parse(await control(site, "/__control/requests")).filter((r) => r.target.includes("parse-probe"));
  assert.deepEqual(asked, []);
});

// Generated site text: random trees of kept, unwrapped and dropped elements and text, from a seeded generator so
// that a failure can be replayed.
function generator(seed) {
  let state = seed >>> 0 || 1;
  return (n) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % n;
  };
}
const KEPT = ["p", "div", "ul", "li", "ol", "b", "em", "strong", "blockquote", "h2", "pre", "code", "td"];
const UNWRAPPED = ["section", "article", "main", "span", "font", "math", "details", "x-box", "nav", "header"];
const DROPPED = ["script", "style", "iframe", "form", "video"];

function generatedTree(seed, nodes, maxDepth = 12) {
  const random = generator(seed);
  const out = [];
  let left = nodes;
  const element = (depth) => {
    left--;
    const roll = random(10);
    if (roll < 3 || depth >= maxDepth || left <= 0) {
      const leaf = random(8);
      if (leaf === 0) out.push(`<img src="/i/${left}.png" alt="к${left}">`);
      else if (leaf === 1) out.push(`<a href="${random(2) ? "/w/" + left : "javascript:x()"}">ссылка ${left}</a>`);
      else if (leaf === 2) out.push("<br>");
      else out.push(`текст ${left} `);
      return;
    }
    const pool = roll < 6 ? KEPT : roll < 9 ? UNWRAPPED : DROPPED;
    const name = pool[random(pool.length)];
    out.push(`<${name} class="c${left}">`);
    const children = 1 + random(depth < 3 ? 40 : 6);
    for (let i = 0; i < children && left > 0; i++) element(depth + 1);
    out.push(`</${name}>`);
  };
  while (left > 0) element(1);
  return out.join("");
}

// Real-world wrappers round kept paragraphs: [before, paragraphs, between, paragraphs, after].
const wrappers = [
  ...["section", "article", "main", "span", "font", "math"].map((name) => [`<${name}>`, 3000, "", 0, `</${name}>`]),
  ["<main><article><section><div>", 2000, "", 0, "</div></section></article></main><p>после</p>"],
  ["<font>", 500, "</font><span>", 500, "</span>хвост"],
];

test("a copy in slices of any budget equals the copy in one go, node for node", async () => {
  // The trees are generated in the page: megabytes of text do not go through the driver.
  const trees = [];
  for (let seed = 1; seed <= 40; seed++) trees.push([seed, 20 + seed * 37, [0, 0.01, 0.1, 1, 8, null]]);
  // The large ones at the extremes and one budget between.
  trees.push([41, 20000, [0, 1, null]], [42, 60000, [0, 2, null]]);
  const differing = await inPage(
    driver,
    // The generator's own source goes into the script (the page's policy allows no eval).
    `const [fixed, wrappers, trees, budgets] = args;
     const generator = ${generator.toString()};
     const [KEPT, UNWRAPPED, DROPPED] = ${JSON.stringify([KEPT, UNWRAPPED, DROPPED])};
     const generatedTree = ${generatedTree.toString()};
     const paragraphs = (n) => Array.from({ length: n }, (_, i) => '<p>абзац ' + i + ' <b>жирный</b> <span>и ' + i + '</span></p>').join('');
     const texts = [
       ...fixed,
       ...wrappers.map(([before, first, between, second, after]) => before + paragraphs(first) + between + paragraphs(second) + after),
       ...trees.map(([seed, size]) => generatedTree(seed, size)),
     ];
     const budgetsOf = [...fixed.map(() => budgets), ...wrappers.map(() => budgets), ...trees.map(([, , own]) => own)];
     const { buildArticle, copyArticleNodes } = await import('./sanitize.js');
     const { SITE } = await import('./site.js');
     // The output node for node: its markup, and its number of nodes (which tells text split in two from text in
     // one). Both read natively, so a tree of 200 000 nodes is no long task for the window's watchdog.
     const nodes = (root) => {
       const walker = document.createTreeWalker(root);
       let count = 0;
       while (walker.nextNode()) count++;
       return { html: root.innerHTML, count };
     };
     const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
     const differing = [];
     for (const [index, text] of texts.entries()) {
       const whole = document.createElement('div');
       copyArticleNodes(text, whole, SITE);
       const expected = nodes(whole);
       for (const budget of budgetsOf[index]) {
         await nextTask();
         const sliced = document.createElement('div');
         document.body.append(sliced);
         const done = await buildArticle(text, sliced, SITE, { sliceMs: budget ?? Infinity });
         sliced.remove();
         const got = nodes(sliced);
         if (!done || got.html !== expected.html || got.count !== expected.count) {
           let at = 0;
           while (at < got.html.length && got.html[at] === expected.html[at]) at++;
           differing.push([index, String(budget), got.count + ' of ' + expected.count + ' nodes', at,
             JSON.stringify(got.html.slice(at, at + 120)), JSON.stringify(expected.html.slice(at, at + 120))]);
         }
       }
       await nextTask();
     }
     return differing.slice(0, 20);`,
    corpus,
    wrappers,
    trees,
    // null stands for no limit (JSON has no Infinity).
    [0, 0.01, 0.1, 1, 8, null],
  );
  assert.deepEqual(differing, []);
});
