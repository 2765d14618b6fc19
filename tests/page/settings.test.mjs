// The settings page's decisions, under node: the launcher tab's texts and the game tab's search and value texts.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { groupedEntries, searchQuery, sliderFill, valueText } from "../../ui/game_settings_model.js";
import {
  cacheClearedText, gamePathText, launchArgsPatch, passwordHint, passwordSavedText, restrictedServers,
} from "../../ui/settings_model.js";

describe("launcher tab", () => {
  test("path, password hints and the restricted servers", () => {
    assert.equal(gamePathText({ game: { path: null } }), "Не выбрана");
    assert.equal(gamePathText({ game: { path: "/g" } }), "/g");
    assert.equal(passwordHint({ hasPassword: true }), "Сохранён на этом компьютере");
    assert.equal(passwordHint({ hasPassword: false }), "Если сервер его требует");
    assert.deepEqual(restrictedServers({ servers: [{ id: "a" }, { id: "b", restricted: true }] }).map((s) => s.id), ["b"]);
    assert.equal(passwordSavedText(""), "Пароль удалён");
    assert.equal(passwordSavedText(" "), "Пароль сохранён");
  });

  test("the cache toast rounds to whole megabytes", () => {
    const cases = [[1_468_006, 1], [500_000, 0], [3_000_000, 3], [0, 0], [524_288, 1]];
    for (const [bytes, mb] of cases) assert.equal(cacheClearedText(bytes), `Кеш очищен, освобождено ${mb} МБ`);
  });

  test("launch arguments are trimmed", () => {
    assert.deepEqual(launchArgsPatch("  --tracelog \t"), { launchArgs: "--tracelog" });
  });
});

const catalog = [
  { key: "viewDistance", kind: "int", group: "Графика", label: "Дальность прорисовки", min: 32, max: 1536, scale: 1, unit: " блоков" },
  { key: "ssaoQuality", kind: "int", group: "Графика", label: "Мягкие тени в углах (SSAO)", min: 0, max: 2, scale: 1, unit: "" },
  { key: "musicLevel", kind: "int", group: "Звук", label: "Музыка", min: 0, max: 100, scale: 1, unit: " %" },
  { key: "shadowMapQuality", kind: "int", group: "Графика", label: "Качество теней", min: 0, max: 4, scale: 1, unit: "" },
  { key: "smoothShadows", kind: "bool", group: "Графика", label: "Плавные тени", min: 0, max: 1, scale: 1, unit: "" },
  { key: "guiScale", kind: "float", group: "Интерфейс", label: "Масштаб интерфейса", min: 0.5, max: 3, scale: 100, unit: " %" },
];

describe("game tab", () => {
  test("search looks at labels only, groups keep the order of their first entry", () => {
    const names = (query) => groupedEntries(catalog, searchQuery(query)).map((g) => [g.name, g.entries.map((e) => e.key)]);
    assert.deepEqual(names(""), [
      ["Графика", ["viewDistance", "ssaoQuality", "shadowMapQuality", "smoothShadows"]],
      ["Звук", ["musicLevel"]],
      ["Интерфейс", ["guiScale"]],
    ]);
    assert.deepEqual(names("  ТЕН "), [["Графика", ["ssaoQuality", "shadowMapQuality", "smoothShadows"]]]);
    assert.deepEqual(names("графика"), []);
    assert.deepEqual(names("guiScale"), []);
  });

  test("value texts and slider fill", () => {
    const [view, , , , , gui] = catalog;
    assert.equal(valueText(view, 256), "256 блоков");
    assert.equal(valueText(gui, 1.125), "112.5 %");
    assert.equal(valueText({ scale: 100, unit: " %" }, 0.75), "75 %");
    assert.equal(valueText({ scale: 100, unit: " %" }, 0.67), "67 %");
    assert.equal(valueText({ scale: 1, unit: "" }, 2.2), "2.2");
    assert.equal(valueText({ scale: 1, unit: "" }, 0.125), "0.13");
    assert.equal(sliderFill(gui, 1.75), 50);
    assert.equal(sliderFill(view, 32), 0);
    assert.equal(sliderFill({ min: 0, max: 0 }, 0), 0);
  });
});
