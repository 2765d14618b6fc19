// The article sanitiser and its two address rules, in a DOM under node.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { JSDOM } from "jsdom";

const { window } = new JSDOM("<!doctype html><body></body>");
for (const name of ["DOMParser", "Document", "Node", "Element", "CharacterData", "document"]) globalThis[name] = window[name];

const { articleImageUrl, articleLinkTarget, articleLinkUrl, copyArticleNodes } = await import("../../ui/sanitize.js");
const { parseRules } = await import("../../ui/rules.js");

const SITE = "https://velmora.example";

function sanitised(html) {
  const target = window.document.createElement("div");
  copyArticleNodes(html, target, SITE);
  return target.innerHTML;
}

describe("copyArticleNodes", () => {
  test("keeps the listed elements and text, without a single attribute", () => {
    const cases = [
      [`<p class="lead" style="color:red" onclick="x()" id="body">Привет, <b title=t>мир</b></p>`, "<p>Привет, <b>мир</b></p>"],
      ["<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4>", "<h1>1</h1><h2>2</h2><h3>3</h3><h4>4</h4>"],
      ["<ul><li>a</li></ul><ol start=5><li>b</li></ol>", "<ul><li>a</li></ul><ol><li>b</li></ol>"],
      ["<table border=1><thead><tr><th>a</th></tr></thead><tbody><tr><td colspan=2>b</td></tr></tbody></table>",
        "<table><thead><tr><th>a</th></tr></thead><tbody><tr><td>b</td></tr></tbody></table>"],
      ["<blockquote cite=x><pre><code>c</code></pre></blockquote><hr noshade><br>x", "<blockquote><pre><code>c</code></pre></blockquote><hr><br>x"],
      ["<i>i</i><em>e</em><u>u</u><s>s</s><strong>st</strong><div dir=rtl>d</div>", "<i>i</i><em>e</em><u>u</u><s>s</s><strong>st</strong><div>d</div>"],
      ["a &lt;script&gt; b", "a &lt;script&gt; b"],
    ];
    for (const [html, expected] of cases) assert.equal(sanitised(html), expected, html);
  });

  test("drops scripts, styles, frames, plug-ins, forms and media with all they hold", () => {
    const html = `<script>alert(1)</script><style>p{}</style><iframe src="/x" srcdoc="<script>alert(1)</script>">t</iframe>
      <object data="x.swf"><p>o</p></object><embed src="x"><form action="/f"><p>f</p></form><video src=v><p>v</p></video><audio>a</audio>`;
    assert.equal(sanitised(html).trim(), "");
  });

  test("unwraps every other element, keeping what it holds, and drops comments", () => {
    const cases = [
      [`<span onmouseover="x()">a<font color=red>b</font></span>`, "ab"],
      ["<section><article><p>c</p></article></section>", "<p>c</p>"],
      ["a<!-- comment -->b", "ab"],
      [`<button formaction="javascript:alert(1)">кнопка</button>`, "кнопка"],
      [`<details open ontoggle="alert(1)"><summary>s</summary>d</details>`, "sd"],
    ];
    for (const [html, expected] of cases) assert.equal(sanitised(html), expected, html);
  });

  test("parser tricks and foreign content give nothing that can run", () => {
    const cases = [
      [`<svg onload="alert(1)"><script>alert(2)</script><a href="javascript:alert(3)"><text>t</text></a></svg>`, "t"],
      // An HTML element inside SVG breaks out of it: an image, with nothing but the image rule's address.
      [`<svg><style><img src=x onerror=alert(1)></style></svg>`, `<img src="${SITE}/x" alt="" loading="lazy">`],
      [`<math><mtext><table><mglyph><style><img src=x onerror=alert(1)></style></mglyph></table></mtext></math>`, "<table></table>"],
      [`<math><mi xlink:href="javascript:alert(1)">m</mi></math>`, "m"],
      [`<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>`, "<p></p>"],
      [`<template><img src=x onerror=alert(1)></template>`, ""],
      [`<a href="jav&#x61;script:alert(1)">a</a><a href="&#106;avascript:alert(1)">b</a><a href=" javascript:alert(1)">c</a>`,
        "<a>a</a><a>b</a><a>c</a>"],
      [`<img src="data:image/svg+xml,<svg onload=alert(1)>"><img src="javascript:alert(1)"><img src="JaVaScRiPt:alert(1)">`, ""],
      [`<img name="body" id="getElementById" src="/a.png" alt="карта">`,
        `<img src="${SITE}/a.png" alt="карта" loading="lazy">`],
      [`<a href="/x" id="location" name="defaultView">x</a>`, `<a href="${SITE}/x">x</a>`],
      // Names that shadow the parsed document's and the form's own properties change nothing.
      [`<img name="body" src="/a.png"><img name="body" src="/b.png"><p>дальше</p>`,
        `<img src="${SITE}/a.png" alt="" loading="lazy"><img src="${SITE}/b.png" alt="" loading="lazy"><p>дальше</p>`],
      [`<form><input name="localName"><input name="childNodes"><input name="nodeType"></form><p>после формы</p>`, "<p>после формы</p>"],
    ];
    for (const [html, expected] of cases) assert.equal(sanitised(html), expected, html);
  });

  test("images take the image rule's address, their alt text and lazy loading; links the link rule's", () => {
    assert.equal(sanitised(`<img src="../images/boss.png" width=10 onerror="x()">`),
      `<img src="${SITE}/images/boss.png" alt="" loading="lazy">`);
    assert.equal(sanitised(`<a href="velmorawiki:osnovy/pervye-shagi" target=_blank>w</a>`),
      `<a href="${SITE}/wiki/?c=osnovy&amp;p=pervye-shagi">w</a>`);
    assert.equal(sanitised(`<a>no target</a>`), "<a>no target</a>");
  });

  test("takes a node of an already parsed document as well as a text", () => {
    const parsed = new window.DOMParser().parseFromString(`<div id=s><p onclick=x>p</p><script>s</script></div>`, "text/html");
    const target = window.document.createElement("div");
    copyArticleNodes(parsed.getElementById("s"), target, SITE);
    assert.equal(target.innerHTML, "<p>p</p>");
  });
});

describe("articleImageUrl", () => {
  test("web addresses stay, other schemes are refused, the rest is a path on the site", () => {
    const cases = [
      ["https://cdn.example/a.png", "https://cdn.example/a.png"],
      ["HTTP://cdn.example/a.png", "HTTP://cdn.example/a.png"],
      ["data:image/png;base64,AAAA", null],
      ["javascript:alert(1)", null],
      ["blob:https://velmora.example/1", null],
      ["c++.x:y", null],
      ["../uploads/news/boss.svg", `${SITE}/uploads/news/boss.svg`],
      ["./../.././/uploads/a.png", `${SITE}/uploads/a.png`],
      ["/uploads/a.png", `${SITE}/uploads/a.png`],
      ["//evil.example/a.png", `${SITE}/evil.example/a.png`],
      ["uploads/a.png", `${SITE}/uploads/a.png`],
      ["", `${SITE}/`],
      [null, `${SITE}/`],
    ];
    for (const [source, expected] of cases) assert.equal(articleImageUrl(source, SITE), expected, String(source));
  });
});

describe("articleLinkUrl", () => {
  test("the wiki and article forms, web addresses and site paths; nothing else", () => {
    const cases = [
      ["velmorawiki:osnovy/pervye-shagi", `${SITE}/wiki/?c=osnovy&p=pervye-shagi`],
      ["VelmoraWiki:Основы/Первые шаги", `${SITE}/wiki/?c=%D0%9E%D1%81%D0%BD%D0%BE%D0%B2%D1%8B&p=%D0%9F%D0%B5%D1%80%D0%B2%D1%8B%D0%B5%20%D1%88%D0%B0%D0%B3%D0%B8`],
      ["velmorawiki:a/b/c&x=1", `${SITE}/wiki/?c=a&p=b%2Fc%26x%3D1`],
      ["velmorawiki:no-page", null],
      ["velmorawiki:/page", null],
      ["velmoraarticle:42", `${SITE}/articles/view/42`],
      ["VELMORAARTICLE:7", `${SITE}/articles/view/7`],
      ["velmoraarticle:42x", null],
      ["velmoraarticle:", null],
      ["https://discord.gg/velmora", "https://discord.gg/velmora"],
      ["HTTP://example.org", "HTTP://example.org"],
      ["/rules#pvp", `${SITE}/rules#pvp`],
      ["//evil.example/x", null],
      ["rules", null],
      ["#top", null],
      ["javascript:alert(1)", null],
      ["data:text/html,<script>alert(1)</script>", null],
      ["mailto:admin@velmora.example", null],
      ["", null],
      [null, null],
    ];
    for (const [target, expected] of cases) assert.equal(articleLinkUrl(target, SITE), expected, String(target));
  });
});

describe("articleLinkTarget", () => {
  const newsIds = new Set([3, 12]);
  test("wiki pages and loaded news stay in the launcher; the rest, and the site buttons, go to the browser", () => {
    const cases = [
      [`${SITE}/wiki/?c=osnovy&p=pervye-shagi`, {}, { kind: "wiki", slug: "pervye-shagi" }],
      [`${SITE}/wiki/?c=a&p=%D0%B0`, {}, { kind: "wiki", slug: "а" }],
      [`${SITE}/wiki/?c=a&p=%E0%A4%A`, {}, { kind: "browser", url: `${SITE}/wiki/?c=a&p=%E0%A4%A` }],
      [`${SITE}/wiki/?c=osnovy&p=pervye-shagi`, { toSite: true }, { kind: "browser", url: `${SITE}/wiki/?c=osnovy&p=pervye-shagi` }],
      [`${SITE}/articles/view/12`, {}, { kind: "news", id: 12 }],
      [`${SITE}/articles/view/99`, {}, { kind: "browser", url: `${SITE}/articles/view/99` }],
      [`${SITE}/articles/view/3`, { toSite: true }, { kind: "browser", url: `${SITE}/articles/view/3` }],
      ["https://discord.gg/velmora", {}, { kind: "browser", url: "https://discord.gg/velmora" }],
    ];
    for (const [address, options, expected] of cases) {
      assert.deepEqual(articleLinkTarget(address, { newsIds, ...options }), expected, address);
    }
  });
});

describe("parseRules", () => {
  test("one section per menu anchor whose element exists, in document order", () => {
    const html = `<nav><a class="rules-menu-link" href="#general"> Общие </a><a class="rules-menu-link" href="#missing">Нет</a>
      <a class="rules-menu-link" href="xpvp">PvP</a><a class="rules-menu-link" href="">Пусто</a></nav>
      <section id="general"><p>Будьте вежливы.</p></section><section id="pvp"><p>Без засад.</p></section>
      <script>window.ran = true</script>`;
    const sections = parseRules(html);
    assert.deepEqual(sections.map(({ id, name }) => [id, name]), [["general", "Общие"], ["pvp", "PvP"]]);
    assert.equal(sections[0].node.textContent, "Будьте вежливы.");
    assert.equal(globalThis.ran, undefined);
  });

  test("names in the page cannot shadow the lookups", () => {
    const html = `<img name="querySelectorAll"><img name="getElementById"><form name="body"></form>
      <a class="rules-menu-link" href="#one">Один</a><section id="one"><p>текст</p></section>`;
    assert.deepEqual(parseRules(html).map(({ id, name }) => [id, name]), [["one", "Один"]]);
  });

  test("no section left means no rules", () => {
    assert.equal(parseRules(`<a class="rules-menu-link" href="#gone">x</a>`), null);
    assert.equal(parseRules("<html><body>Технические работы</body></html>"), null);
    assert.equal(parseRules(""), null);
  });
});
