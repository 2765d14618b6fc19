// A long list draws a batch, not the whole list; more is drawn on request, and a new list starts from the top.
import assert from "node:assert/strict";
import { test } from "node:test";
import { JSDOM } from "jsdom";

const { window } = new JSDOM("<!doctype html><body></body>");
globalThis.document = window.document;

const { LIST_BATCH, LongList } = await import("../../ui/long-list.js");

test("5000 items cost one batch of rows; reach draws up to an item; show starts again", () => {
  const element = document.createElement("div");
  let made = 0;
  const list = new LongList(element, (item) => {
    made++;
    const row = document.createElement("button");
    row.textContent = item;
    return row;
  });
  const items = Array.from({ length: 5000 }, (_, i) => `статья ${i}`);
  const lead = document.createElement("p");
  list.show(items, { lead: [lead] });
  assert.equal(element.children.length, 1 + LIST_BATCH);
  assert.equal(made, LIST_BATCH);
  list.reach(1000);
  assert.equal(element.lastChild.textContent, `статья ${1000 + LIST_BATCH}`);
  list.show(items.slice(0, 500));
  list.reach(499);
  list.reach(499);
  assert.equal(element.children.length, 500);
  list.show(items.slice(0, 3));
  assert.deepEqual([...element.children].map((row) => row.textContent), ["статья 0", "статья 1", "статья 2"]);
});
