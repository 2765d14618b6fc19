import { h, note } from "./dom.js";
import { showPage } from "./frame.js";
import { onPageEntry } from "./pages.js";
import { copyArticleNodes } from "./sanitize.js";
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

// Page links are made once per page of the index and moved between the tree and the search hits: the search
// redraws on every key press.
const links = new WeakMap();
const lowerTitles = new WeakMap();

function pageLink(page) {
  let link = links.get(page);
  if (!link) {
    link = h("button", { type: "button", class: "wiki-link", data: { wikiSlug: String(page.slug ?? "") } }, String(page.title ?? ""));
    links.set(page, link);
  }
  const current = page.slug === currentSlug;
  link.classList.toggle("current", current);
  if (current) link.setAttribute("aria-current", "page");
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

// Returns the branch and whether the current page is inside it. A category reached twice (a loop in the parents)
// is not drawn again.
function wikiBranch(category, children, seen) {
  seen.add(category);
  const inner = [];
  let holdsCurrent = false;
  for (const child of children.get(category.slug) ?? []) {
    if (seen.has(child)) continue;
    const branch = wikiBranch(child, children, seen);
    holdsCurrent ||= branch.holdsCurrent;
    inner.push(branch.element);
  }
  for (const page of list(category.pages).sort(bySort)) {
    holdsCurrent ||= page.slug === currentSlug;
    inner.push(pageLink(page));
  }
  const element = h(
    "details",
    { class: "wiki-branch", open: holdsCurrent },
    h("summary", { class: "wiki-branch-name" }, String(category.name ?? "")),
    h("div", { class: "wiki-branch-items" }, inner),
  );
  return { element, holdsCurrent };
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
        if (lowerTitle(page).includes(search)) hits.push(pageLink(page));
      }
    }
    tree.replaceChildren(...(hits.length ? hits : [note("Ничего не найдено.")]));
  } else {
    const all = list(categories);
    const children = childrenIndex(all);
    const seen = new Set();
    tree.replaceChildren(...all.filter(isTopLevel).sort(bySort).map((category) => wikiBranch(category, children, seen).element));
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
  copyArticleNodes(String(page.contentHtml ?? ""), body, SITE);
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
