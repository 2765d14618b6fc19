// Turns HTML from the community site into page content that can run nothing: the text is parsed into an inert
// document (no script runs there, nothing loads), and only a fixed set of elements is re-created, empty of
// attributes, in the live page. Images and links get their address from the two rules below or none at all.

export const ARTICLE_DROPPED = new Set(["SCRIPT", "STYLE", "IFRAME", "OBJECT", "EMBED", "FORM", "VIDEO", "AUDIO"]);

export const ARTICLE_TAGS = new Set([
  "P", "H1", "H2", "H3", "H4", "UL", "OL", "LI", "STRONG", "B", "EM", "I", "U", "S", "BLOCKQUOTE", "CODE", "PRE",
  "BR", "HR", "A", "IMG", "DIV", "TABLE", "THEAD", "TBODY", "TR", "TH", "TD",
]);

const HTML_NAMESPACE = "http://www.w3.org/1999/xhtml";
const WEB_SCHEME = /^https?:\/\//i;
const ANY_SCHEME = /^[a-z][a-z0-9+.-]*:/i;
const CLIMBING = /^(?:\.\.?\/|\/)+/;
const WIKI_LINK = /^velmorawiki:([^/]+)\/(.+)$/is;
const ARTICLE_LINK = /^velmoraarticle:(\d+)$/i;

// An image source: web addresses as they are, other schemes (data:, javascript:) refused, anything else a path on
// the site with its leading "./", "../" and "/" removed.
export function articleImageUrl(source, site) {
  const text = String(source ?? "");
  if (WEB_SCHEME.test(text)) return text;
  if (ANY_SCHEME.test(text)) return null;
  return `${site}/${text.replace(CLIMBING, "")}`;
}

// A link target: the wiki and article link forms become the site's addresses, web addresses stay, site paths get
// the origin; everything else (javascript:, data:, "//host", relative paths) has no target.
export function articleLinkUrl(target, site) {
  const text = String(target ?? "");
  const wiki = WIKI_LINK.exec(text);
  if (wiki) return `${site}/wiki/?c=${encodeURIComponent(wiki[1])}&p=${encodeURIComponent(wiki[2])}`;
  const article = ARTICLE_LINK.exec(text);
  if (article) return `${site}/articles/view/${article[1]}`;
  if (WEB_SCHEME.test(text)) return text;
  if (text.startsWith("/") && !text.startsWith("//")) return site + text;
  return null;
}

// The site's markup can name its elements after the properties of a parsed document or form (<img name="body">,
// <input name="childNodes">), and such names shadow those properties. So the parsed nodes are read only through
// the prototypes' own getters and methods, never through properties of the nodes themselves.
const read = (prototype, property) => {
  const getter = Object.getOwnPropertyDescriptor(prototype, property).get;
  return (node) => Reflect.apply(getter, node, []);
};
const call = (prototype, method) => (node, ...args) => Reflect.apply(prototype[method], node, args);

let dom = null;
function parsedDom() {
  dom ??= {
    body: read(Document.prototype, "body"),
    getElementById: call(Document.prototype, "getElementById"),
    querySelectorAll: call(Document.prototype, "querySelectorAll"),
    nodeType: read(Node.prototype, "nodeType"),
    childNodes: read(Node.prototype, "childNodes"),
    textContent: read(Node.prototype, "textContent"),
    data: read(CharacterData.prototype, "data"),
    localName: read(Element.prototype, "localName"),
    namespaceURI: read(Element.prototype, "namespaceURI"),
    getAttribute: call(Element.prototype, "getAttribute"),
  };
  return dom;
}

// A whole HTML document parsed from site text, inert, with shadow-proof access to its nodes.
export function parseSiteHtml(text) {
  const document = new DOMParser().parseFromString(String(text ?? ""), "text/html");
  return { document, dom: parsedDom() };
}

function copyElement(element, target, site) {
  const dom = parsedDom();
  const document = target.ownerDocument;
  const isHtml = dom.namespaceURI(element) === HTML_NAMESPACE;
  const name = String(dom.localName(element)).toUpperCase();
  // A script or style in SVG or MathML is dropped as surely as an HTML one.
  if (ARTICLE_DROPPED.has(name)) return;
  if (!isHtml || !ARTICLE_TAGS.has(name)) {
    copyChildren(element, target, site);
    return;
  }
  if (name === "IMG") {
    const source = articleImageUrl(dom.getAttribute(element, "src"), site);
    if (source === null) return;
    const image = document.createElement("img");
    image.setAttribute("src", source);
    image.setAttribute("alt", dom.getAttribute(element, "alt") ?? "");
    image.setAttribute("loading", "lazy");
    target.append(image);
    return;
  }
  const copy = document.createElement(name.toLowerCase());
  if (name === "A") {
    const address = articleLinkUrl(dom.getAttribute(element, "href"), site);
    if (address !== null) copy.setAttribute("href", address);
  }
  copyChildren(element, copy, site);
  target.append(copy);
}

function copyChildren(from, target, site) {
  const dom = parsedDom();
  const children = dom.childNodes(from);
  for (let i = 0; i < children.length; i++) {
    const node = children[i];
    const type = dom.nodeType(node);
    if (type === 3) {
      target.append(dom.data(node));
    } else if (type === 1) {
      copyElement(node, target, site);
    }
  }
}

// Copies site HTML (a text, parsed as a whole document, or a node of an already parsed one) into `target`.
export function copyArticleNodes(source, target, site) {
  const from = typeof source === "string" ? parsedDom().body(parseSiteHtml(source).document) : source;
  if (!from) return;
  const fragment = target.ownerDocument.createDocumentFragment();
  copyChildren(from, fragment, site);
  target.append(fragment);
}

// What a click on an article link asks for: a wiki page inside the launcher, a loaded news item, or the system
// browser. The "Читать на сайте" buttons always go to the browser.
export function articleLinkTarget(address, { toSite = false, newsIds = new Set() } = {}) {
  if (!toSite) {
    const wiki = /\/wiki\/\?c=[^&#]+&p=([^&#]+)/.exec(address);
    if (wiki) {
      try {
        return { kind: "wiki", slug: decodeURIComponent(wiki[1]) };
      } catch {
        // a broken escape is no slug; the browser gets the address
      }
    }
    const article = /\/articles\/view\/(\d+)/.exec(address);
    if (article && newsIds.has(Number(article[1]))) return { kind: "news", id: Number(article[1]) };
  }
  return { kind: "browser", url: address };
}
