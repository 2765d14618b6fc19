import { toast } from "./frame.js";
import { loadedNewsIds, openNews } from "./news.js";
import { articleLinkTarget } from "./sanitize.js";
import { invoke } from "./shell.js";
import { failureText } from "./text.js";
import { openWikiPage } from "./wiki.js";

// A click on a link in an article view never follows it: wiki links open in the wiki page, links to loaded news on
// the news page, everything else (and "Читать на сайте" always) in the system browser.
export function onArticleClick(event) {
  const link = event.target.closest("a");
  if (!link || !event.currentTarget.contains(link)) return;
  event.preventDefault();
  const address = link.getAttribute("href");
  if (!address) return;
  const target = articleLinkTarget(address, { toSite: link.classList.contains("site-link"), newsIds: loadedNewsIds() });
  if (target.kind === "wiki") openWikiPage(target.slug);
  else if (target.kind === "news") openNews(target.id);
  else invoke("open_url", { url: target.url }).catch((failure) => toast(failureText(failure)));
}

export function installArticleLinks() {
  for (const id of ["news-article", "wiki-article", "rules-article"]) {
    document.getElementById(id).addEventListener("click", onArticleClick);
  }
}
