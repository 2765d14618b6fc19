// Turns HTML from the community site into page content that can run nothing: the text is parsed into an inert
// document (no script runs there, nothing loads) and cleaned there, so that only a fixed set of elements, empty of
// attributes, is copied into the live page. Images and links get their address from the two rules below or none at
// all.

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
// the prototypes' own getters and methods, taken once, never through properties of the nodes themselves; the
// copy walks them with a TreeWalker, whose steps no name in the markup can shadow. (A small function calling the
// getter or method is several times faster in the engine than the same call through a bound Function.call.)
const read = (prototype, property) => {
  const get = Object.getOwnPropertyDescriptor(prototype, property).get;
  return (node) => get.call(node);
};
const call = (prototype, name) => {
  const method = prototype[name];
  return (node, ...args) => method.apply(node, args);
};

let dom = null;
export function parsedDom() {
  dom ??= {
    body: read(Document.prototype, "body"),
    getElementById: call(Document.prototype, "getElementById"),
    querySelectorAll: call(Document.prototype, "querySelectorAll"),
    createTreeWalker: call(Document.prototype, "createTreeWalker"),
    ownerDocument: read(Node.prototype, "ownerDocument"),
    nodeType: read(Node.prototype, "nodeType"),
    childNodes: read(Node.prototype, "childNodes"),
    textContent: read(Node.prototype, "textContent"),
    data: read(CharacterData.prototype, "data"),
    localName: read(Element.prototype, "localName"),
    namespaceURI: read(Element.prototype, "namespaceURI"),
    getAttribute: call(Element.prototype, "getAttribute"),
    getAttributeNames: call(Element.prototype, "getAttributeNames"),
    hasAttributes: call(Element.prototype, "hasAttributes"),
    removeAttribute: call(Element.prototype, "removeAttribute"),
    setAttribute: call(Element.prototype, "setAttribute"),
    parentNode: read(Node.prototype, "parentNode"),
    removeChild: call(Node.prototype, "removeChild"),
    open: call(Document.prototype, "open"),
    write: call(Document.prototype, "write"),
    close: call(Document.prototype, "close"),
  };
  return dom;
}

// A whole HTML document parsed from site text, inert, with shadow-proof access to its nodes.
export function parseSiteHtml(text) {
  const document = new DOMParser().parseFromString(String(text ?? ""), "text/html");
  return { document, dom: parsedDom() };
}

const SHOW_ELEMENTS_AND_TEXT = 0x1 | 0x4;
const SHOW_ELEMENTS_AND_COMMENTS = 0x1 | 0x80;

// Marks an element that is not kept but whose children are: they go to the output parent of the element itself.
const UNWRAP = 1;

// What a copy does with an element, by its name as the HTML parser gives it (lower case): the names the two sets
// hold are looked up once here, not upper-cased and compared for every element. (An element to unwrap has the kind
// UNWRAP.)
const DROP = 0;
const KEEP = 2;
const IMAGE = 3;
const LINK = 4;
const ELEMENT_KINDS = new Map([
  ...[...ARTICLE_TAGS].map((name) => [name.toLowerCase(), name === "IMG" ? IMAGE : name === "A" ? LINK : KEEP]),
  ...[...ARTICLE_DROPPED].map((name) => [name.toLowerCase(), DROP]),
]);

// Any other name (a foreign element's mixed case, an unknown tag) takes the sets' own test.
function kindOf(localName) {
  const known = ELEMENT_KINDS.get(localName);
  if (known !== undefined) return known;
  const name = localName.toUpperCase();
  if (ARTICLE_DROPPED.has(name)) return DROP;
  return ARTICLE_TAGS.has(name) ? ELEMENT_KINDS.get(name.toLowerCase()) : UNWRAP;
}

function elementKind(node, dom) {
  const kind = kindOf(dom.localName(node));
  // A script or style in SVG or MathML is dropped as surely as an HTML one; any other foreign element is unwrapped.
  return kind === DROP || dom.namespaceURI(node) === HTML_NAMESPACE ? kind : UNWRAP;
}

// A clean kept subtree up to this many elements is imported in one call.
const WHOLE_SUBTREE_ELEMENTS = 256;

// Cleans one parsed element in place, in the inert document: a kept element keeps no attribute of its own, an image
// or link gets its address by the rules above (an image without one is removed; answers false then). Cleaning twice
// gives what cleaning once gave: a node of a parsed page (a rules section) is cleaned again on its next build.
function cleanElement(node, kind, site, dom) {
  if (kind === LINK) {
    const address = articleLinkUrl(dom.getAttribute(node, "href"), site);
    stripAttributes(node, dom);
    if (address !== null) dom.setAttribute(node, "href", address);
  } else if (kind === IMAGE) {
    const source = articleImageUrl(dom.getAttribute(node, "src"), site);
    if (source === null) return false;
    const alt = dom.getAttribute(node, "alt") ?? "";
    stripAttributes(node, dom);
    dom.setAttribute(node, "src", source);
    dom.setAttribute(node, "alt", alt);
    dom.setAttribute(node, "loading", "lazy");
  } else if (dom.hasAttributes(node)) {
    stripAttributes(node, dom);
  }
  return true;
}

function stripAttributes(node, dom) {
  for (const name of dom.getAttributeNames(node)) dom.removeAttribute(node, name);
}

// Cleans the parsed subtree below `from` in place, a slice at a time (`clean(deadline)` answers true once all is
// done): comments and images without an address are removed, kept elements cleaned, the content of a dropped
// element never looked at. It answers the set of kept elements whose whole subtree is clean and kept (no dropped
// or unwrapped element, at most WHOLE_SUBTREE_ELEMENTS elements), which the copy imports in one call each. Its
// state between slices: the walker's place and the open elements above it, each with its first element's number
// and whether anything below it keeps it from being whole.
function articleCleaner(from, site) {
  const dom = parsedDom();
  const walker = dom.createTreeWalker(dom.ownerDocument(from), from, SHOW_ELEMENTS_AND_COMMENTS);
  const whole = new WeakSet();
  const open = [];
  let seen = 0;
  let node = walker.firstChild();
  const notWhole = () => {
    if (open.length) open[open.length - 1].whole = false;
  };
  // The node after `current`, which is about to leave the tree.
  const nextBeforeRemoving = (current) => {
    const next = walker.nextSibling();
    if (!next) walker.currentNode = open.length ? open[open.length - 1].node : from;
    dom.removeChild(dom.parentNode(current), current);
    return next;
  };
  return {
    whole,
    clean(deadline) {
      let count = 0;
      while (node || open.length) {
        if (++count % 64 === 0 && performance.now() > deadline) break;
        if (!node) {
          const closed = open.pop();
          if (closed.whole && seen - closed.first <= WHOLE_SUBTREE_ELEMENTS) whole.add(closed.node);
          else notWhole();
          walker.currentNode = closed.node;
          node = walker.nextSibling();
          continue;
        }
        const current = node;
        if (dom.nodeType(current) === 8) {
          node = nextBeforeRemoving(current);
          continue;
        }
        seen++;
        const kind = elementKind(current, dom);
        if (kind === DROP || kind === UNWRAP) notWhole();
        if (kind === DROP) {
          node = walker.nextSibling();
        } else if (kind !== UNWRAP && !cleanElement(current, kind, site, dom)) {
          node = nextBeforeRemoving(current);
        } else {
          const child = walker.firstChild();
          if (child) {
            open.push({ node: current, first: seen, whole: kind !== UNWRAP });
            node = child;
          } else {
            if (kind !== UNWRAP) whole.add(current);
            node = walker.nextSibling();
          }
        }
      }
      return node === null && open.length === 0;
    },
  };
}

// The copy of one cleaned node into `into`; answers the element its children go to, UNWRAP, or null when they are
// not copied (dropped elements, whole subtrees, text).
function copyNode(node, into, whole, dom, document) {
  if (dom.nodeType(node) === 3) {
    into.appendChild(document.createTextNode(dom.data(node)));
    return null;
  }
  if (whole.has(node)) {
    into.appendChild(document.importNode(node, true));
    return null;
  }
  const kind = elementKind(node, dom);
  if (kind === DROP) return null;
  if (kind === UNWRAP) return UNWRAP;
  return into.appendChild(document.importNode(node, false));
}

// An output parent: the element (or the target) the copies of its input children go to. While a slice runs, a
// parent that already stands in the output collects them in a detached fragment, inserted when the slice ends.
const outputParent = (element) => ({ element, part: null });
const outputOf = (parent) => parent.part ?? parent.element;

// Copies the children of the parsed node `from` into `target`, a slice at a time: each `copy(deadline)` goes on
// where the last one stopped, until `performance.now()` passes the deadline, and answers true once all is copied.
// The parsed subtree is cleaned first (articleCleaner), in slices of its own; then the copy walks it, importing
// clean kept subtrees whole and going into the others. The only state between slices is the cleaner's or the
// walker's place and `parents`, one output parent per open input element (an unwrapped element shares its own
// parent's entry). A slice copies into detached fragments, one per output parent open when it began, and inserts
// each in one step at its end: nothing is ever written into an output that is no longer the one shown.
function articleCopier(from, target, site) {
  const dom = parsedDom();
  const document = target.ownerDocument;
  const cleaner = articleCleaner(from, site);
  let walker = null;
  let node = null;
  const parents = [outputParent(target)];
  return {
    copy(deadline) {
      if (!walker) {
        if (!cleaner.clean(deadline)) return false;
        walker = dom.createTreeWalker(dom.ownerDocument(from), from, SHOW_ELEMENTS_AND_TEXT);
        node = walker.firstChild();
        if (performance.now() > deadline) return node === null;
      }
      // The parents open when the slice begins are all in the output already (or the target itself).
      const open = [...new Set(parents)];
      for (const parent of open) parent.part = document.createDocumentFragment();
      let count = 0;
      while (node) {
        const parent = parents[parents.length - 1];
        const childrenInto = copyNode(node, outputOf(parent), cleaner.whole, dom, document);
        const child = childrenInto ? walker.firstChild() : null;
        if (child) {
          parents.push(childrenInto === UNWRAP ? parent : outputParent(childrenInto));
          node = child;
        } else {
          node = walker.nextSibling();
          while (!node && parents.length > 1) {
            walker.parentNode();
            parents.pop();
            node = walker.nextSibling();
          }
        }
        if (++count % 16 === 0 && performance.now() > deadline) break;
      }
      for (const parent of open) {
        const part = parent.part;
        parent.part = null;
        if (part.hasChildNodes()) parent.element.appendChild(part);
      }
      return node === null;
    },
  };
}

const sourceNode = (source) => (typeof source === "string" ? parsedDom().body(parseSiteHtml(source).document) : source);

// Copies site HTML (a text, parsed as a whole document, or a node of an already parsed one) into `target`.
export function copyArticleNodes(source, target, site) {
  const from = sourceNode(source);
  if (from) articleCopier(from, target, site).copy(Infinity);
}

// A message the window posts to itself comes back as the next task, after what the page has waiting (unlike a
// timer, never clamped). It stays inside the page's own process: a message channel's ports go through the engine's
// network process, a round trip for every yield that a busy network process makes slow. The mark is new each time
// the page loads, so no other message is taken for one; a frame that sent it anyway would only wake a build early.
const NEXT_TASK = `velmora-next-task-${Math.random().toString(36).slice(2)}`;
let waiting = null;
function nextTask() {
  if (waiting === null) {
    waiting = [];
    window.addEventListener("message", (event) => {
      if (event.data !== NEXT_TASK) return;
      event.stopImmediatePropagation();
      const woken = waiting;
      waiting = [];
      for (const resolve of woken) resolve();
    });
  }
  return new Promise((resolve) => {
    if (waiting.push(resolve) === 1) window.postMessage(NEXT_TASK, "*");
  });
}

// Site text parsed like parseSiteHtml, into an inert document (no script runs in it, nothing loads) but a piece at a
// time, yielding to the page between pieces: the parser takes each piece as far as it can and keeps the rest (an
// unfinished tag, half a line end or surrogate pair) for the next, so the result is the document of the whole text,
// and a 15 MB text is not one long task.
// Answers the document's body, or null once it is no longer wanted.
export async function parseSiteHtmlInPieces(text, { pieceLength = 65536, wanted = () => true } = {}) {
  const dom = parsedDom();
  const parsed = document.implementation.createHTMLDocument("");
  dom.open(parsed);
  for (let at = 0; at < text.length; at += pieceLength) {
    if (!wanted()) return null;
    dom.write(parsed, text.slice(at, at + pieceLength));
    await nextTask();
  }
  dom.close(parsed);
  return dom.body(parsed);
}

// The same copy in slices of a few milliseconds, yielding to the page between them, so that a huge article keeps
// the page answering while it is parsed and built. Stops early, answering false, once `wanted()` is false.
export async function buildArticle(source, target, site, { wanted = () => true, sliceMs = 8, pieceLength } = {}) {
  const from = typeof source === "string" ? await parseSiteHtmlInPieces(source, { pieceLength, wanted }) : source;
  if (!wanted()) return false;
  if (!from) return true;
  const copier = articleCopier(from, target, site);
  while (wanted()) {
    if (copier.copy(performance.now() + sliceMs)) return true;
    await nextTask();
  }
  return false;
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
