// The wiki tree under a DOM: order, the open path to the current page, loops, and a chain of parents far deeper
// than the tree is drawn.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { JSDOM } from "jsdom";

const { window } = new JSDOM("<!doctype html><body></body>");
for (const name of ["document", "DOMParser", "Document", "Node", "Element", "CharacterData", "HTMLElement"]) globalThis[name] = window[name];
globalThis.performance ??= window.performance;

const { WIKI_TREE_DEPTH, wikiTreeBranches } = await import("../../ui/wiki.js");

const page = (slug, sort = 0) => ({ slug, title: `Статья ${slug}`, sort });
const category = (slug, parentSlug, sort, pages = []) => ({ slug, name: `Раздел ${slug}`, parentSlug, sort, pages });

// What a drawn branch shows: its name, then its items in order (branches as nested arrays, pages as slugs).
function shape(branch) {
  const items = [...branch.querySelector(":scope > .wiki-branch-items").children];
  return [branch.querySelector(":scope > summary").textContent,
    ...items.map((item) => (item.localName === "details" ? shape(item) : item.dataset.wikiSlug))];
}

function chain(length, current) {
  const all = [];
  for (let i = 0; i < length; i++) all.push(category(`c${i}`, i === 0 ? null : `c${i - 1}`, 0, [page(`p${i}`)]));
  const top = document.createElement("nav");
  top.append(...wikiTreeBranches(all, current));
  return top;
}

describe("wikiTreeBranches", () => {
  test("children before pages, both by sort; only the path to the current page is open", () => {
    const all = [
      category("b", "", 2, [page("b1")]),
      category("a", undefined, 1, [page("a2", 2), page("a1", 1)]),
      category("a-y", "a", 2, [page("y1")]),
      category("a-x", "a", 1, [page("x1")]),
      category("orphan", "missing", 0, [page("o1")]),
    ];
    const top = wikiTreeBranches(all, "x1");
    assert.deepEqual(top.map(shape), [
      ["Раздел a", ["Раздел a-x", "x1"], ["Раздел a-y", "y1"], "a1", "a2"],
      ["Раздел b", "b1"],
    ]);
    const open = (t) => [...t.flatMap((b) => [b, ...b.querySelectorAll("details")])].filter((d) => d.open).map((d) => d.firstChild.textContent);
    assert.deepEqual(open(top), ["Раздел a", "Раздел a-x"]);
    assert.equal(top[0].querySelector('[aria-current="page"]').dataset.wikiSlug, "x1");

    // Drawn again for another page: the old path closes.
    assert.deepEqual(open(wikiTreeBranches(all, "b1")), ["Раздел b"]);
  });

  test("a loop in the parents draws each category once and ends", () => {
    const all = [category("r", null, 0), category("s", "r", 0), category("t", "s", 0), category("s2", "t", 0)];
    all[1].parentSlug = "t";
    all.push(category("u", "r", 1));
    const drawn = wikiTreeBranches(all, null);
    assert.deepEqual(drawn.map(shape), [["Раздел r", ["Раздел u"]]]);
  });

  test("a chain 2000 deep: nested to the fixed depth, the rest flat under the deepest shown ancestor", () => {
    const tree = chain(2000, "p1999");
    assert.equal(tree.querySelectorAll("details").length, 2000);
    let depth = 0;
    for (let at = tree.querySelector('[aria-current="page"]'); at; at = at.parentElement) if (at.localName === "details") depth++;
    assert.equal(depth, WIKI_TREE_DEPTH + 1);
    const deepest = [...tree.querySelectorAll("details")][WIKI_TREE_DEPTH - 1];
    const flat = [...deepest.querySelector(":scope > .wiki-branch-items").children];
    assert.equal(flat.length, 2000 - WIKI_TREE_DEPTH + 1);
    assert.deepEqual(flat.slice(0, 3).map((e) => e.firstChild.textContent), ["Раздел c8", "Раздел c9", "Раздел c10"]);
    assert.equal(flat.at(-1).dataset.wikiSlug, "p7", "then the ancestor's own pages");
    assert.ok(flat.at(-2).open, "the flattened branch with the current page is open");
  });

  test("20 000 deep does not exhaust the stack", () => {
    assert.equal(chain(20000, null).querySelectorAll("details").length, 20000);
  });
});
