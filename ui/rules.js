import { h, note } from "./dom.js";
import { onPageEntry } from "./pages.js";
import { buildArticle, parseSiteHtml, parseSiteHtmlInPieces, parsedDom } from "./sanitize.js";
import { invoke } from "./shell.js";
import { SITE, siteKnown } from "./site.js";

let sections = null;
let loading = false;
let currentId = null;

const byId = (id) => document.getElementById(id);

// The rules page's sections: each ".rules-menu-link" anchor names one by its href ("#" + id) and its text; an
// anchor whose element is missing is left out. `document` is the page parsed into an inert document: nothing of it
// runs, and names in it cannot shadow the document's own methods.
export function rulesSections(document) {
  const dom = parsedDom();
  const found = [];
  for (const link of dom.querySelectorAll(document, ".rules-menu-link")) {
    const id = (dom.getAttribute(link, "href") ?? "").slice(1);
    const node = id === "" ? null : dom.getElementById(document, id);
    if (node) found.push({ id, name: dom.textContent(link).trim(), node });
  }
  return found.length ? found : null;
}

export const parseRules = (html) => rulesSections(parseSiteHtml(html).document);

// The rules of a whole site page (up to the 16 MiB the backend takes) are parsed in pieces, as every site text is.
async function parseRulesInPieces(html) {
  const body = await parseSiteHtmlInPieces(String(html ?? ""));
  return body ? rulesSections(parsedDom().ownerDocument(body)) : null;
}

function siteButton() {
  return h("a", { class: "button button-ghost site-link", href: `${SITE}/rules` }, "Читать на сайте");
}

function renderRulesList(current) {
  byId("rules-list").replaceChildren(
    ...sections.map((section) =>
      h("button", { type: "button", class: "rules-item", data: { rulesId: section.id } }, section.name),
    ),
  );
  markCurrentSection(current);
}

// Marks the chosen section without drawing the list again, so that the focus stays on it.
function markCurrentSection(current) {
  for (const item of byId("rules-list").children) {
    const isCurrent = item.dataset.rulesId === current.id;
    item.classList.toggle("current", isCurrent);
    if (isCurrent) item.setAttribute("aria-current", "true");
    else item.removeAttribute("aria-current");
  }
}

function renderSection(current) {
  const view = byId("rules-article");
  const body = h("div", { class: "article-body" });
  view.replaceChildren(h("h2", { class: "article-title", tabindex: "-1" }, current.name), body, siteButton());
  view.scrollTop = 0;
  buildArticle(current.node, body, SITE, { wanted: () => body.isConnected });
}

export function renderRules() {
  const view = byId("rules-article");
  if (sections === null) {
    byId("rules-list").replaceChildren();
    view.replaceChildren(...(loading ? [note("Загружаем правила…")] : [note("Правила сейчас недоступны."), siteButton()]));
    return;
  }
  const current = sections.find((section) => section.id === currentId) ?? sections[0];
  renderRulesList(current);
  renderSection(current);
}

export async function loadRules() {
  if (sections !== null || loading) return;
  loading = true;
  renderRules();
  try {
    const html = await invoke("fetch_rules");
    sections = await parseRulesInPieces(html);
    currentId = sections?.[0].id ?? null;
  } catch {
    // shown as unavailable; the next opening of the page tries again
  }
  await siteKnown;
  loading = false;
  renderRules();
}

export function initRules() {
  onPageEntry("rules", loadRules);
  byId("rules-list").addEventListener("click", (event) => {
    const item = event.target.closest("[data-rules-id]");
    if (!item || !sections) return;
    currentId = item.dataset.rulesId;
    const current = sections.find((section) => section.id === currentId) ?? sections[0];
    markCurrentSection(current);
    renderSection(current);
  });
}
