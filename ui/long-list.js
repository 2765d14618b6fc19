// A list that can be as long as the site makes it (wiki hits, the category tree, news): it draws the rows in view
// plus a margin, and more as the player scrolls (or tabs) towards its end, so that what a change costs is bounded by
// the screen, not by the number of items.

// Rows drawn at least, and added at a time: more than the tallest window shows.
export const LIST_BATCH = 60;
// Rows are added while less than this many list heights are left below the view.
const MARGIN_SCREENS = 1.5;

export class LongList {
  // `element` is the scrolling list; `row(item)` answers the element of one item (it may be made once per item and
  // kept, the list only moves it).
  constructor(element, row) {
    this.element = element;
    this.row = row;
    this.items = [];
    this.drawn = 0;
    element.addEventListener("scroll", () => this.grow(), { passive: true });
  }

  // Shows these items from the top, after the `lead` elements (a count, a note).
  show(items, { lead = [] } = {}) {
    this.items = items;
    this.drawn = 0;
    this.element.replaceChildren(...lead);
    this.add(LIST_BATCH);
    this.grow();
  }

  // Draws every row up to the item at `index` (so that it can be focused or scrolled to).
  reach(index) {
    if (index >= this.drawn) this.add(index + 1 - this.drawn + LIST_BATCH);
  }

  grow() {
    const list = this.element;
    // A hidden list has no height: its first batch waits for the player to see it.
    if (list.clientHeight === 0) return;
    while (this.drawn < this.items.length && list.scrollHeight - list.scrollTop - list.clientHeight < list.clientHeight * MARGIN_SCREENS) {
      this.add(LIST_BATCH);
    }
  }

  add(count) {
    const end = Math.min(this.items.length, this.drawn + count);
    if (end <= this.drawn) return;
    const part = document.createDocumentFragment();
    for (let at = this.drawn; at < end; at++) part.append(this.row(this.items[at], at));
    this.drawn = end;
    this.element.append(part);
  }
}
