import { h, note } from "./dom.js";
import { showPage } from "./frame.js";
import { onPageEntry } from "./pages.js";
import { buildArticle } from "./sanitize.js";
import { invoke } from "./shell.js";
import { SITE, siteKnown } from "./site.js";
import { LongList } from "./long-list.js";

let categories = null;
let loading = false;
let currentSlug = null;
const pages = new Map();

const byId = (id) => document.getElementById(id);
const list = (value) => (Array.isArray(value) ? value.filter((item) => item && typeof item === "object") : []);
const bySort = (a, b) => (Number(a.sort) || 0) - (Number(b.sort) || 0);
const isTopLevel = (category) => category.parentSlug === undefined || category.parentSlug === null || category.parentSlug === "";

// Categories deeper than this are drawn as a flat list under their deepest shown ancestor: a chain of parents
// thousands deep would otherwise nest as many elements, and style and layout of such a tree take seconds.
export const WIKI_TREE_DEPTH = 8;

// Page links and branches are made once per object of the index; a page has one link in the tree and another
// among the search hits, so that showing the hits takes nothing out of the tree.
const treeLinks = new WeakMap();
const hitLinks = new WeakMap();
const branches = new WeakMap();

function pageLink(page, links = treeLinks) {
  let link = links.get(page);
  if (!link) {
    link = h("button", { type: "button", class: "wiki-link", data: { wikiSlug: String(page.slug ?? "") } }, String(page.title ?? ""));
    links.set(page, link);
  }
  const isCurrent = currentSlug !== null && page.slug === currentSlug;
  link.classList.toggle("current", isCurrent);
  if (isCurrent) link.setAttribute("aria-current", "page");
  else link.removeAttribute("aria-current");
  return link;
}

// Children by parent slug, sorted.
function childrenIndex(all) {
  const children = new Map();
  for (const category of all) {
    if (isTopLevel(category)) continue;
    if (!children.has(category.parentSlug)) children.set(category.parentSlug, []);
    children.get(category.parentSlug).push(category);
  }
  for (const group of children.values()) group.sort(bySort);
  return children;
}

// The tree as plain data: the top-level entries, each `{ category, parent, kids, pages }` with its child entries
// and then its pages, both by `sort`. Walked with a stack of its own, not by recursion; a category reached twice (a
// loop in the parents) is drawn once; below the fixed depth, entries go flat into their deepest shown ancestor.
export function wikiTreeModel(all) {
  const children = childrenIndex(all);
  const top = [];
  const seen = new Set();
  const stack = all.filter(isTopLevel).sort(bySort).reverse().map((category) => ({ category, depth: 1, parent: null }));
  while (stack.length) {
    const { category, depth, parent } = stack.pop();
    if (seen.has(category)) continue;
    seen.add(category);
    const entry = { category, parent, kids: [], pages: list(category.pages).sort(bySort) };
    (parent ? parent.kids : top).push(entry);
    const childParent = depth <= WIKI_TREE_DEPTH ? entry : parent;
    const kids = children.get(category.slug) ?? [];
    for (let i = kids.length - 1; i >= 0; i--) stack.push({ category: kids[i], depth: depth + 1, parent: childParent });
  }
  return top;
}

// A collapsible group headed by the category's name. Its items are made when it is first opened: a closed branch
// costs one element however much it holds.
function branchOf(entry) {
  let branch = branches.get(entry);
  if (!branch) {
    const items = h("div", { class: "wiki-branch-items" });
    const element = h("details", { class: "wiki-branch" }, h("summary", { class: "wiki-branch-name" }, String(entry.category.name ?? "")), items);
    branch = { element, items, filled: false };
    element.wikiEntry = entry;
    branches.set(entry, branch);
  }
  return branch;
}

export function fillBranch(entry) {
  const branch = branchOf(entry);
  if (!branch.filled) {
    branch.filled = true;
    branch.items.replaceChildren(...entry.kids.map((kid) => branchOf(kid).element), ...entry.pages.map((page) => pageLink(page)));
  }
  return branch;
}

// Opens the branches on the way to the page `slug`; answers its link, or null.
export function openPathTo(model, slug) {
  for (const entry of walkEntries(model)) {
    const page = entry.pages.find((candidate) => candidate.slug === slug);
    if (!page) continue;
    for (let at = entry; at; at = at.parent) {
      fillBranch(at).element.open = true;
    }
    return pageLink(page);
  }
  return null;
}

function* walkEntries(model) {
  const stack = [...model].reverse();
  while (stack.length) {
    const entry = stack.pop();
    yield entry;
    for (let i = entry.kids.length - 1; i >= 0; i--) stack.push(entry.kids[i]);
  }
}

// Every page with its title in lower case, in the tree's category order, made once per index: a key in the search
// runs one pass over plain strings.
function searchIndex(all) {
  const found = [];
  for (const category of all) for (const page of list(category.pages)) found.push({ page, title: String(page.title ?? "").toLowerCase() });
  return found;
}

let model = null;
let titles = [];
let treeList = null;
let shownSearch = null;

const hitsWord = (n) => (n % 10 === 1 && n % 100 !== 11 ? "статья" : n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20) ? "статьи" : "статей");

export function renderWikiTree() {
  performance.mark("wiki-tree-start");
  const tree = byId("wiki-tree");
  const count = byId("wiki-count");
  const search = byId("wiki-search").value.trim().toLowerCase();
  treeList ??= new LongList(tree, (item) => (item.page ? pageLink(item.page, hitLinks) : branchOf(item).element));
  if (categories === null) {
    shownSearch = null;
    count.textContent = "";
    tree.replaceChildren(note(loading ? "Загружаем вики…" : "Вики сейчас недоступна."));
  } else if (search !== "") {
    if (search !== shownSearch) {
      shownSearch = search;
      const hits = [];
      for (const entry of titles) if (entry.title.includes(search)) hits.push(entry);
      count.textContent = hits.length ? `Найдено: ${hits.length} ${hitsWord(hits.length)}` : "Ничего не найдено.";
      treeList.show(hits);
    }
  } else if (shownSearch !== "") {
    shownSearch = "";
    count.textContent = "";
    treeList.show(model);
    if (currentSlug !== null) openPathTo(model, currentSlug);
  }
  performance.measure("wiki-tree", "wiki-tree-start");
}

// Marks the current page's link (drawn or not yet) without redrawing anything: the focus stays where it is.
function markCurrent(previous) {
  for (const slug of [previous, currentSlug]) {
    for (const { page } of titles) {
      if (page.slug !== slug) continue;
      pageLink(page, treeLinks);
      pageLink(page, hitLinks);
    }
  }
  if (shownSearch === "" && currentSlug !== null) openPathTo(model, currentSlug);
}

export async function loadWiki() {
  if (categories !== null || loading) return;
  loading = true;
  renderWikiTree();
  try {
    const index = await invoke("fetch_wiki_index");
    if (Array.isArray(index?.categories)) {
      categories = index.categories;
      model = wikiTreeModel(list(categories));
      titles = searchIndex(list(categories));
    }
  } catch {
    // shown as unavailable; the next opening of the page tries again
  }
  loading = false;
  renderWikiTree();
  if (currentSlug === null) byId("wiki-article").replaceChildren(note("Выберите статью слева."));
}

function stepButton(word, neighbour, side) {
  if (!neighbour || typeof neighbour !== "object") return null;
  return h(
    "button",
    { type: "button", class: `button button-ghost wiki-step wiki-step-${side}`, data: { wikiSlug: String(neighbour.slug ?? "") } },
    `${word}: ${String(neighbour.title ?? "")}`,
  );
}

// `focusHeading`: the focus was in the view (on a step button or a link in the page), which the new page replaces;
// it goes on to the new page's heading.
export function renderWikiPage(page, focusHeading = false) {
  const view = byId("wiki-article");
  const body = h("div", { class: "article-body" });
  view.replaceChildren(
    h("p", { class: "article-meta" }, String(page.catName ?? "")),
    h("h2", { class: "article-title", tabindex: "-1" }, String(page.title ?? "")),
    body,
    h("div", { class: "wiki-steps" }, stepButton("Назад", page.prev, "prev"), stepButton("Дальше", page.next, "next")),
    h(
      "a",
      {
        class: "button button-ghost site-link",
        href: `${SITE}/wiki/?c=${encodeURIComponent(String(page.catSlug ?? ""))}&p=${encodeURIComponent(String(page.slug ?? ""))}`,
      },
      "Читать на сайте",
    ),
  );
  view.scrollTop = 0;
  if (focusHeading) view.querySelector(".article-title").focus();
  buildArticle(String(page.contentHtml ?? ""), body, SITE, { wanted: () => body.isConnected });
}

export async function openWikiPage(slug) {
  const previous = currentSlug;
  currentSlug = slug;
  const focusHeading = byId("wiki-article").contains(document.activeElement);
  if (document.body.dataset.page !== "wiki") showPage("wiki");
  if (model) markCurrent(previous);
  const view = byId("wiki-article");
  if (!pages.has(slug)) view.replaceChildren(note("Загружаем статью…"));
  try {
    const page = pages.get(slug) ?? (await invoke("fetch_wiki_page", { slug }));
    pages.set(slug, page);
    await siteKnown;
    if (currentSlug === slug) renderWikiPage(page, focusHeading);
  } catch {
    if (currentSlug === slug) view.replaceChildren(note("Не удалось загрузить статью."));
  }
}

export function initWiki() {
  onPageEntry("wiki", loadWiki);
  byId("wiki-search").addEventListener("input", renderWikiTree);
  document.querySelector('section[data-page="wiki"]').addEventListener("click", (event) => {
    const link = event.target.closest("[data-wiki-slug]");
    if (link) openWikiPage(link.dataset.wikiSlug);
    // A branch is filled before it opens.
    const branch = event.target.closest(".wiki-branch-name")?.parentElement;
    if (branch?.wikiEntry) fillBranch(branch.wikiEntry);
  });
  // However else a branch comes to be open (by a script, by the engine's own find or keys), it is filled as its
  // attribute changes: the toggle event comes a task later, after whatever looked for its items.
  new MutationObserver((changes) => {
    for (const { target } of changes) if (target.open && target.wikiEntry) fillBranch(target.wikiEntry);
  }).observe(byId("wiki-tree"), { subtree: true, attributes: true, attributeFilter: ["open"] });
  renderWikiTree();
}
