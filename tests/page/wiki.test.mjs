// The wiki tree under a DOM: order, the open path to the current page, loops, a chain of parents far deeper than
// the tree is drawn, and branches that are made only when opened.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { JSDOM } from "jsdom";

const { window } = new JSDOM("<!doctype html><body></body>");
for (const name of ["document", "DOMParser", "Document", "Node", "Element", "CharacterData", "HTMLElement"]) globalThis[name] = window[name];
globalThis.performance ??= window.performance;

const { WIKI_TREE_DEPTH, fillBranch, openPathTo, wikiTreeModel } = await import("../../ui/wiki.js");

const page = (slug, sort = 0) => ({ slug, title: `Статья ${slug}`, sort });
const category = (slug, parentSlug, sort, pages = []) => ({ slug, name: `Раздел ${slug}`, parentSlug, sort, pages });

// What an entry holds: its name, then its kids (as nested arrays) and its pages (as slugs).
const shape = (entry) => [entry.category.name, ...entry.kids.map(shape), ...entry.pages.map((p) => p.slug)];

function chain(length) {
  const all = [];
  for (let i = 0; i < length; i++) all.push(category(`c${i}`, i === 0 ? null : `c${i - 1}`, 0, [page(`p${i}`)]));
  return wikiTreeModel(all);
}

describe("the wiki tree", () => {
  test("children before pages, both by sort; opening the path to a page fills and opens only that path", () => {
    const all = [
      category("b", "", 2, [page("b1")]),
      category("a", undefined, 1, [page("a2", 2), page("a1", 1)]),
      category("a-y", "a", 2, [page("y1")]),
      category("a-x", "a", 1, [page("x1")]),
      category("orphan", "missing", 0, [page("o1")]),
    ];
    const model = wikiTreeModel(all);
    assert.deepEqual(model.map(shape), [
      ["Раздел a", ["Раздел a-x", "x1"], ["Раздел a-y", "y1"], "a1", "a2"],
      ["Раздел b", "b1"],
    ]);
    const tree = document.createElement("nav");
    tree.append(...model.map((entry) => fillBranch(entry).element));
    // Only what was opened holds anything beyond its heading.
    assert.equal(tree.querySelectorAll("details").length, 4);
    assert.equal(tree.querySelectorAll(".wiki-link").length, 3);
    const link = openPathTo(model, "x1");
    assert.equal(link.getAttribute("aria-current"), null, "nothing is current yet");
    const open = [...tree.querySelectorAll("details")].filter((d) => d.open).map((d) => d.firstChild.textContent);
    assert.deepEqual(open, ["Раздел a", "Раздел a-x"]);
    assert.ok(tree.contains(link));
    assert.equal(openPathTo(model, "nowhere"), null);
  });

  test("a loop in the parents draws each category once and ends", () => {
    const all = [category("r", null, 0), category("s", "r", 0), category("t", "s", 0), category("s2", "t", 0)];
    all[1].parentSlug = "t";
    all.push(category("u", "r", 1));
    assert.deepEqual(wikiTreeModel(all).map(shape), [["Раздел r", ["Раздел u"]]]);
  });

  test("a chain 2000 deep: nested to the fixed depth, the rest flat under the deepest shown ancestor", () => {
    const model = chain(2000);
    let deepest = model[0];
    let depth = 1;
    while (deepest.kids.length === 1) {
      deepest = deepest.kids[0];
      depth++;
    }
    assert.equal(depth, WIKI_TREE_DEPTH);
    assert.equal(deepest.kids.length, 2000 - WIKI_TREE_DEPTH);
    assert.deepEqual(deepest.kids.slice(0, 2).map((e) => e.category.name), ["Раздел c8", "Раздел c9"]);
    // The path to the last page opens the fixed depth and one flat branch, nothing more.
    const tree = document.createElement("nav");
    tree.append(fillBranch(model[0]).element);
    openPathTo(model, "p1999");
    assert.equal([...tree.querySelectorAll("details")].filter((d) => d.open).length, WIKI_TREE_DEPTH + 1);
  });

  test("20 000 deep does not exhaust the stack", () => {
    const model = chain(20000);
    assert.equal(model.length, 1);
    assert.equal(openPathTo(model, "p19999").dataset.wikiSlug, "p19999");
  });
});
