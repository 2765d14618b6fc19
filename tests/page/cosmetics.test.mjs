// The cosmetics showcase's catalog order, under node.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { categoryLabel, sortedCosmetics } from "../../ui/cosmetics.js";
import { CATEGORIES, COSMETICS, RARITIES } from "../../ui/data.js";

const names = (items) => items.map((item) => item.name);

describe("sortedCosmetics", () => {
  test("a category: rarest first, ties by name in Russian order", () => {
    assert.deepEqual(names(sortedCosmetics("machine")), ["Заводной паук", "Механическая сова", "Робокот", "Технопёс"]);
  });

  test("all: the three legendary companions lead in Russian alphabetical order", () => {
    assert.deepEqual(names(sortedCosmetics("all").slice(0, 3)), ["Аколит алтаря", "Летучая мышь-вампир", "Странник"]);
  });

  test("every filter is ordered by rarity, and the filters together hold the catalog once", () => {
    const seen = [];
    for (const { key } of CATEGORIES) {
      const orders = sortedCosmetics(key).map((item) => RARITIES[item.rarity].order);
      assert.deepEqual(orders, [...orders].sort((a, b) => b - a), key);
      seen.push(...sortedCosmetics(key).map((item) => item.id));
    }
    assert.deepEqual(seen.sort(), COSMETICS.map((item) => item.id).sort());
    assert.equal(sortedCosmetics("all").length, 23);
  });
});

test("categoryLabel names each category and nothing else", () => {
  assert.deepEqual(CATEGORIES.map(({ key }) => categoryLabel(key)), ["Звери", "Механизмы", "Потустороннее"]);
  assert.equal(categoryLabel("all"), "");
});
