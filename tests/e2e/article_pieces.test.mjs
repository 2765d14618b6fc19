// Site text parsed a piece at a time in the real window's engine: whatever the pieces cut through, the built article
// is byte for byte the one a parse of the whole text gives, for every vector of the hostile corpus; and the inert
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
  ready: async (window) => {
    ({ site, driver } = window);
    // A piece of one character is a task of its own: the corpus takes a while.
    await driver.manage().setTimeouts({ script: 180000 });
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
