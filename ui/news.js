import { h, note } from "./dom.js";
import { showPage, toast } from "./frame.js";
import { onPageEntry } from "./pages.js";
import { buildArticle } from "./sanitize.js";
import { invoke } from "./shell.js";
import { SITE, siteKnown } from "./site.js";
import { formatDayMonth } from "./text.js";
import { LongList } from "./long-list.js";

export const NEWS_REFRESH_MS = 10 * 60 * 1000;

const LOADING = "Загружаем новости…";
const FAILED = "Не удалось загрузить новости. Проверьте подключение к интернету.";

let news = null;
let newsFailed = false;
let newsFilter = "all";
let currentNewsId = null;
let renderedNewsId = null;
const articleBodies = new Map();

const byId = (id) => document.getElementById(id);

export const tagOf = (entry) => (typeof entry.category === "string" && entry.category !== "" ? entry.category : "Новости");

// The day of `created` (seconds), or "" when it is no number or no date the formatter can show: one bad value
// must not keep the other entries, or the rest of its own, from being drawn.
export function dateOf(entry) {
  if (typeof entry.created !== "number") return "";
  try {
    return formatDayMonth(entry.created * 1000);
  } catch {
    return "";
  }
}
const metaLine = (entry, separator, tag) => [dateOf(entry), tag].filter(Boolean).join(separator);

const entries = () => (Array.isArray(news) ? news.filter((entry) => entry && typeof entry === "object") : []);
const findEntry = (id) => entries().find((entry) => entry.id === id);

export function loadedNewsIds() {
  return new Set(entries().map((entry) => entry.id));
}

function listNote() {
  return note(newsFailed ? FAILED : LOADING);
}

export function renderHomeNews() {
  const list = byId("home-news-list");
  if (news === null) {
    list.replaceChildren(listNote());
    return;
  }
  renderHomeNewsFrom(entries().slice(0, 3), list);
}

export function renderHomeNewsFrom(shown, list) {
  list.replaceChildren(
    ...shown.map((entry) =>
      h(
        "button",
        { type: "button", class: "news-item", data: { newsId: entry.id } },
        h("span", { class: "news-item-meta" }, metaLine(entry, ", ", tagOf(entry).toLowerCase())),
        h("span", { class: "news-item-title" }, String(entry.title ?? "")),
      ),
    ),
  );
}

// The chips are drawn again only when the set of tags changes; choosing one only marks it, so that the focus stays
// on the chip chosen.
let drawnTags = null;
export function renderNewsFilters() {
  const tags = [...new Set(entries().map(tagOf))];
  const key = JSON.stringify(tags);
  const filters = byId("news-filters");
  if (key !== drawnTags) {
    drawnTags = key;
    const chip = (value, label) => h("button", { type: "button", class: "chip", data: { filter: value } }, label);
    filters.replaceChildren(chip("all", "Все"), ...tags.map((tag) => chip(tag, tag)));
  }
  for (const chip of filters.children) chip.setAttribute("aria-pressed", String(chip.dataset.filter === newsFilter));
}

export function renderNewsList() {
  const list = byId("news-list");
  if (news === null) {
    list.replaceChildren(listNote());
    return;
  }
  renderNewsListFrom(entries().filter((entry) => newsFilter === "all" || tagOf(entry) === newsFilter), list);
}

function newsRow(entry) {
  return h(
    "button",
    {
      type: "button",
      class: entry.id === currentNewsId ? "news-item current" : "news-item",
      "aria-current": entry.id === currentNewsId ? "true" : null,
      data: { newsId: entry.id },
    },
    h("span", { class: "news-item-meta" }, metaLine(entry, " · ", tagOf(entry))),
    h("span", { class: "news-item-title" }, String(entry.title ?? "")),
  );
}

const newsLists = new WeakMap();

// Draws these entries into the list element, as many as are in view and more on scrolling (also what the benchmark
// times).
export function renderNewsListFrom(shown, list) {
  let long = newsLists.get(list);
  if (!long) {
    long = new LongList(list, newsRow);
    newsLists.set(list, long);
  }
  long.show(shown);
}

// Marks the current entry in the drawn list without drawing it again, so that the focus stays on the item chosen.
function markCurrentNews() {
  for (const item of byId("news-list").querySelectorAll(".news-item")) {
    const isCurrent = Number(item.dataset.newsId) === currentNewsId;
    item.classList.toggle("current", isCurrent);
    if (isCurrent) item.setAttribute("aria-current", "true");
    else item.removeAttribute("aria-current");
  }
}

// Built in slices: a huge article must not stop the page; one that is no longer shown stops being built.
function fillBody(body, html, id) {
  body.replaceChildren();
  buildArticle(String(html ?? ""), body, SITE, { wanted: () => body.isConnected && currentNewsId === id });
}

export function renderArticle() {
  const view = byId("news-article");
  const entry = currentNewsId === null ? undefined : findEntry(currentNewsId);
  renderedNewsId = entry ? entry.id : null;
  if (!entry) {
    view.replaceChildren(note(news !== null ? "Выберите новость в списке слева." : newsFailed ? FAILED : LOADING));
    return;
  }
  const body = h("div", { class: "article-body" }, note("Загружаем статью…"));
  view.replaceChildren(
    h("p", { class: "article-meta" }, metaLine(entry, " · ", tagOf(entry))),
    h("h2", { class: "article-title" }, String(entry.title ?? "")),
    body,
    h("a", { class: "button button-ghost site-link", href: SITE + String(entry.url ?? "") }, "Читать на сайте"),
  );
  view.scrollTop = 0;
  loadArticleBody(entry, body);
}

async function loadArticleBody(entry, body) {
  const id = entry.id;
  if (articleBodies.has(id)) {
    fillBody(body, articleBodies.get(id), id);
    return;
  }
  try {
    const article = await invoke("fetch_article", { id: Number(id) });
    articleBodies.set(id, article.contentHtml);
    if (currentNewsId === id && body.isConnected) fillBody(body, article.contentHtml, id);
  } catch {
    if (currentNewsId !== id || !body.isConnected) return;
    body.replaceChildren(h("p", {}, `${String(entry.excerpt ?? "")}…`), note("Полный текст загрузить не удалось."));
  }
}

function newsPageShown() {
  return document.body.dataset.page === "news";
}

export async function refreshNews() {
  let offline = false;
  try {
    const answer = await invoke("fetch_news");
    news = answer.articles;
    newsFailed = false;
    offline = answer.offline === true;
    if (currentNewsId === null || !findEntry(currentNewsId)) currentNewsId = entries()[0]?.id ?? null;
  } catch {
    if (news === null) newsFailed = true;
  }
  await siteKnown;
  renderHomeNews();
  renderNewsFilters();
  renderNewsList();
  if (newsPageShown() && renderedNewsId !== currentNewsId) renderArticle();
  if (offline) toast("Нет связи с сайтом, показаны сохранённые новости");
}

export function openNews(id) {
  const entry = findEntry(id);
  if (!entry) return;
  currentNewsId = id;
  if (newsFilter !== "all" && tagOf(entry) !== newsFilter) {
    newsFilter = "all";
    renderNewsFilters();
    renderNewsList();
  } else {
    markCurrentNews();
  }
  showPage("news");
}

export function initNews() {
  onPageEntry("news", renderArticle);
  document.addEventListener("click", (event) => {
    const item = event.target.closest("[data-news-id]");
    if (item && !item.closest(".article-body")) openNews(Number(item.dataset.newsId));
  });
  byId("news-filters").addEventListener("click", (event) => {
    const chip = event.target.closest("[data-filter]");
    if (!chip) return;
    newsFilter = chip.dataset.filter;
    renderNewsFilters();
    renderNewsList();
  });
  renderHomeNews();
  renderNewsFilters();
  renderNewsList();
}
