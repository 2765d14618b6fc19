// The article built in slices: the same copy as in one go, whatever the slice boundaries cut through, and stopped
// once it is no longer wanted. The text's parse in pieces is checked in the real window (tests/e2e/article_pieces):
// jsdom's document.write does not carry a parse on from one call to the next.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { JSDOM } from "jsdom";

const { window } = new JSDOM("<!doctype html><body></body>");
globalThis.window = window;
for (const name of ["DOMParser", "Document", "Node", "Element", "CharacterData", "document"]) globalThis[name] = window[name];

const { buildArticle, copyArticleNodes } = await import("../../ui/sanitize.js");

const SITE = "https://velmora.example";
const repeat = (n, f) => Array.from({ length: n }, (_, i) => f(i)).join("");

// Each long enough to be cut into many slices: a slice ends after 64 nodes once its time is up.
const cases = [
  ["flat paragraphs", repeat(100, (i) => `<p class=x>абзац ${i} <b>жирный</b></p>`)],
  ["nested lists", `<ul>${repeat(15, (i) => `<li>пункт ${i}<ul>${repeat(3, (j) => `<li><a href="/w/${j}">${j}</a></li>`)}</ul></li>`)}</ul>`],
  ["unwrapped and dropped inside kept", `<div>${repeat(30, (i) => `<span>${i}<font>f<script>x</script></font></span><img src="data:x"><img src="/a${i}.png">`)}</div>t`],
  // The parents the slices resume in are unwrapped, down to the top level.
  ["kept text inside unwrapped wrappers", `<section><article>${repeat(100, (i) => `<p>${i}</p><span>s${i}</span>`)}</article></section>` +
    `<font>${repeat(70, (i) => `<math>${i}</math>`)}</font><main><div>${repeat(70, (i) => `<span><b>${i}</b></span>`)}</div></main>`],
  ["deep chain", `${"<div>".repeat(100)}дно${"</div>".repeat(100)}после`],
  // Comments and images without an address leave the parsed tree as it is cleaned, last children among them.
  ["comments and refused images", repeat(80, (i) => `<p>${i}<!--a--><b>b<!--c--></b><img src="javascript:x"></p><!--d-->`)],
  // Kept subtrees too large to be taken in one piece.
  ["large kept subtrees", `<div>${repeat(3, (i) => `<ul>${repeat(300, (j) => `<li>${i}.${j}</li>`)}</ul>`)}</div>`],
];

async function built(html, options) {
  const target = document.createElement("div");
  const done = await buildArticle(html, target, SITE, options);
  return { done, html: target.innerHTML, target };
}

describe("buildArticle", () => {
  test("slice by slice gives exactly the copy made in one go", async () => {
    for (const [name, html] of cases) {
      const whole = document.createElement("div");
      copyArticleNodes(html, whole, SITE);
      assert.ok(!/class=|script|data:|<span|<font/.test(whole.innerHTML), name);
      const sliced = await built(html, { sliceMs: 0 });
      assert.equal(sliced.done, true, name);
      assert.equal(sliced.html, whole.innerHTML, name);
    }
  });

  // The rules page builds a section from its parsed node each time it is shown, and sections may nest.
  test("a parsed node built again, or within a node built before, gives the same copy", async () => {
    const parsed = new DOMParser().parseFromString(
      `<section id="outer"><p class="x">до <a href="/w">ссылка</a></p><section id="inner"><p style="s">внутри<!--к--></p><span>т</span></section></section>`,
      "text/html",
    );
    const copyOf = async (id) => {
      const target = document.createElement("div");
      assert.equal(await buildArticle(parsed.getElementById(id), target, SITE, { sliceMs: 0 }), true);
      return target.innerHTML;
    };
    const inner = await copyOf("inner");
    const outer = await copyOf("outer");
    assert.equal(outer, `<p>до <a href="${SITE}/w">ссылка</a></p><p>внутри</p>т`);
    assert.equal(await copyOf("outer"), outer);
    assert.equal(await copyOf("inner"), inner);
    assert.equal(inner, "<p>внутри</p>т");
  });

  test("stops at the next slice once it is no longer wanted", async () => {
    const target = document.createElement("div");
    const done = await buildArticle(cases[0][1], target, SITE, { sliceMs: 0, wanted: () => !target.hasChildNodes() });
    assert.equal(done, false);
    const paragraphs = target.querySelectorAll("p").length;
    assert.ok(paragraphs > 0 && paragraphs < 100, String(paragraphs));
  });

  test("an article no longer wanted while its text is parsed is not built", async () => {
    const { done, target } = await built(cases[0][1], { wanted: () => false });
    assert.equal(done, false);
    assert.equal(target.childNodes.length, 0);
  });
});
