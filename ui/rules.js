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

export function renderRules() {
  const listElement = byId("rules-list");
  const view = byId("rules-article");
  if (sections === null) {
    listElement.replaceChildren();
    view.replaceChildren(...(loading ? [note("Загружаем правила…")] : [note("Правила сейчас недоступны."), siteButton()]));
    return;
  }
  const current = sections.find((section) => section.id === currentId) ?? sections[0];
  listElement.replaceChildren(
    ...sections.map((section) =>
      h(
        "button",
        {
          type: "button",
          class: section === current ? "rules-item current" : "rules-item",
          "aria-current": section === current ? "true" : null,
          data: { rulesId: section.id },
        },
        section.name,
      ),
    ),
  );
  const body = h("div", { class: "article-body" });
  view.replaceChildren(h("h2", { class: "article-title" }, current.name), body, siteButton());
  view.scrollTop = 0;
  buildArticle(current.node, body, SITE, { wanted: () => body.isConnected });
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
    renderRules();
  });
}
