// The news lists under a DOM: a bad publication time leaves out only that date.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { JSDOM } from "jsdom";

const { window } = new JSDOM("<!doctype html><body></body>");
for (const name of ["document", "DOMParser", "Document", "Node", "Element", "CharacterData", "HTMLElement"]) globalThis[name] = window[name];

const { dateOf, renderHomeNewsFrom, renderNewsListFrom } = await import("../../ui/news.js");

// Noon UTC on 5 March 2024: the same day in every time zone of the community.
const MARCH_5 = Date.UTC(2024, 2, 5, 12) / 1000;

const cases = [
  ["missing", undefined, ""],
  ["null", null, ""],
  ["text", "вчера", ""],
  ["digits as text", String(MARCH_5), ""],
  ["beyond the last date", 1e13, ""],
  ["infinite", 1e400, ""],
  ["not a number", NaN, ""],
  ["before 1970", -86400 * 365 + 43200, "1 января"],
  ["fractional", MARCH_5 + 0.75, "5 марта"],
  ["plain", MARCH_5, "5 марта"],
];

const entry = (created, id) => ({ id, title: `Новость ${id}`, category: "Обновления", created });

describe("news dates", () => {
  test("a value the formatter cannot show gives no date", () => {
    for (const [name, created, expected] of cases) assert.equal(dateOf(entry(created, 1)), expected, name);
  });

  test("every entry is drawn, each with its date where it has one", () => {
    const shown = cases.map(([, created], i) => entry(created, i + 1));
    const list = document.createElement("div");
    renderNewsListFrom(shown, list);
    const metas = [...list.querySelectorAll(".news-item-meta")].map((e) => e.textContent);
    const titles = [...list.querySelectorAll(".news-item-title")].map((e) => e.textContent);
    assert.deepEqual(metas, cases.map(([, , date]) => (date ? `${date} · Обновления` : "Обновления")));
    assert.deepEqual(titles, shown.map((e) => e.title));

    const home = document.createElement("div");
    renderHomeNewsFrom([entry("вчера", 1), entry(MARCH_5, 2), entry(1e400, 3)], home);
    assert.deepEqual([...home.querySelectorAll(".news-item-meta")].map((e) => e.textContent),
      ["обновления", "5 марта, обновления", "обновления"]);
  });
});
