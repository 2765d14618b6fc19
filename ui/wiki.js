import { h, note } from "./dom.js";
import { showPage } from "./frame.js";
import { onPageEntry } from "./pages.js";
import { buildArticle } from "./sanitize.js";
import { invoke } from "./shell.js";
import { SITE, siteKnown } from "./site.js";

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

// Page links and branches are made once per object of the index and moved between the tree and the search hits:
// the tree is redrawn on every key press.
const links = new WeakMap();
const branches = new WeakMap();
const lowerTitles = new WeakMap();

function pageLink(page, current) {
  let link = links.get(page);
  if (!link) {
    link = h("button", { type: "button", class: "wiki-link", data: { wikiSlug: String(page.slug ?? "") } }, String(page.title ?? ""));
    links.set(page, link);
  }
  const isCurrent = current !== null && page.slug === current;
  link.classList.toggle("current", isCurrent);
  if (isCurrent) link.setAttribute("aria-current", "page");
  else link.removeAttribute("aria-current");
  return link;
}

function lowerTitle(page) {
  if (!lowerTitles.has(page)) lowerTitles.set(page, String(page.title ?? "").toLowerCase());
  return lowerTitles.get(page);
}

// Children by parent slug, sorted once per drawing.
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

// A collapsible group headed by the category's name, closed; its items are filled by the drawing.
function wikiBranch(category) {
  let branch = branches.get(category);
  if (!branch) {
    const items = h("div", { class: "wiki-branch-items" });
    const element = h("details", { class: "wiki-branch" }, h("summary", { class: "wiki-branch-name" }, String(category.name ?? "")), items);
    branch = { element, items };
    branches.set(category, branch);
  }
  branch.element.open = false;
  return branch;
}

// The top-level branches of the tree, each holding its child branches and then its pages, both by `sort`; the
// branches on the way to the current page are open. Walked with a stack of its own, not by recursion; a category
// reached twice (a loop in the parents) is drawn once.
export function wikiTreeBranches(all, current) {
  const children = childrenIndex(all);
  const top = [];
  const filled = [];
  const seen = new Set();
  const stack = all.filter(isTopLevel).sort(bySort).reverse().map((category) => ({ category, depth: 1, into: top }));
  while (stack.length) {
    const { category, depth, into } = stack.pop();
    if (seen.has(category)) continue;
    seen.add(category);
    const branch = wikiBranch(category);
    into.push(branch.element);
    const inner = [];
    filled.push({ branch, inner, pages: list(category.pages).sort(bySort) });
    const childInto = depth <= WIKI_TREE_DEPTH ? inner : into;
    const kids = children.get(category.slug) ?? [];
    for (let i = kids.length - 1; i >= 0; i--) stack.push({ category: kids[i], depth: depth + 1, into: childInto });
  }
  const currentLinks = [];
  for (const { branch, inner, pages } of filled) {
    for (const page of pages) {
      const link = pageLink(page, current);
      if (link.classList.contains("current")) currentLinks.push(link);
      inner.push(link);
    }
    branch.items.replaceChildren(...inner);
  }
  for (const link of currentLinks) {
    for (let at = link.parentElement; at; at = at.parentElement) if (at.localName === "details") at.open = true;
  }
  return top;
}

export function renderWikiTree() {
  performance.mark("wiki-tree-start");
  const tree = byId("wiki-tree");
  const search = byId("wiki-search").value.trim().toLowerCase();
  if (categories === null) {
    tree.replaceChildren(note(loading ? "Загружаем вики…" : "Вики сейчас недоступна."));
  } else if (search !== "") {
    const hits = [];
    for (const category of list(categories)) {
      for (const page of list(category.pages)) {
        if (lowerTitle(page).includes(search)) hits.push(pageLink(page, currentSlug));
      }
    }
    tree.replaceChildren(...(hits.length ? hits : [note("Ничего не найдено.")]));
  } else {
    tree.replaceChildren(...wikiTreeBranches(list(categories), currentSlug));
  }
  performance.measure("wiki-tree", "wiki-tree-start");
}

export async function loadWiki() {
  if (categories !== null || loading) return;
  loading = true;
  renderWikiTree();
  try {
    const index = await invoke("fetch_wiki_index");
    if (Array.isArray(index?.categories)) categories = index.categories;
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

export function renderWikiPage(page) {
  const view = byId("wiki-article");
  const body = h("div", { class: "article-body" });
  view.replaceChildren(
    h("p", { class: "article-meta" }, String(page.catName ?? "")),
    h("h2", { class: "article-title" }, String(page.title ?? "")),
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
  buildArticle(String(page.contentHtml ?? ""), body, SITE, { wanted: () => body.isConnected });
}

export async function openWikiPage(slug) {
  currentSlug = slug;
  if (document.body.dataset.page !== "wiki") showPage("wiki");
  renderWikiTree();
  const view = byId("wiki-article");
  if (!pages.has(slug)) view.replaceChildren(note("Загружаем статью…"));
  try {
    const page = pages.get(slug) ?? (await invoke("fetch_wiki_page", { slug }));
    pages.set(slug, page);
    await siteKnown;
    if (currentSlug === slug) renderWikiPage(page);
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
  });
  renderWikiTree();
}
