// The settings page's decisions, under node: the launcher tab's texts and the game tab's search and value texts.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, test } from "node:test";
import {
  committedValue, controlKind, draggedValue, groupedEntries, keyedValue, searchQuery, sliderFill, valueText,
} from "../../ui/game_settings_model.js";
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

// The catalog as the built launcher gives it to the page: the launcher of the build folder ctest names, or of the
// default build folder when the test runs under plain node.
function launcherCatalog() {
  const buildDir = process.env.VELMORA_BUILD_DIR || fileURLToPath(new URL("../../build", import.meta.url));
  const program = join(buildDir, "velmora");
  const home = mkdtempSync(join(tmpdir(), "velmora-catalog-"));
  try {
    const run = spawnSync(program, ["invoke", "get_client_settings"], {
      encoding: "utf8",
      env: {
        ...process.env, XDG_CONFIG_HOME: join(home, "config"), XDG_DATA_HOME: join(home, "data"),
        XDG_STATE_HOME: join(home, "state"), VELMORA_DEPLOYMENT: "", ProgramFiles: "",
      },
    });
    assert.equal(run.status, 0, run.error ? `${program} (build the launcher first): ${run.error.message}` : run.stderr);
    return JSON.parse(run.stdout).catalog;
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

describe("sliders hold any stored value", () => {
  const sliders = launcherCatalog().filter((entry) => controlKind(entry) === "slider");
  const exact = (x) => Number(x.toFixed(10));

  test("every slider of the catalog, at its default, off its grid, at and beyond its ends", () => {
    assert.ok(sliders.some((entry) => entry.key === "mouseSensivity"));
    for (const entry of sliders) {
      const { min, max, step } = entry;
      const offGrid = exact(Math.min(max, entry.default + step / 2));
      const values = [entry.default, offGrid, min, max, exact(min + step / 3), max + step, min - step];
      if (entry.key === "mouseSensivity") values.push(50, 100, 150);
      for (const value of values) {
        const where = `${entry.key} = ${value}`;
        // Held as it is: the value sent back unchanged is the stored one.
        assert.equal(committedValue({ type: "range", dataset: { value: String(value) } }), value, where);
        const up = keyedValue(entry, value, "ArrowUp");
        const down = keyedValue(entry, value, "ArrowDown");
        assert.equal(up, Math.min(max, Math.max(min, exact(value + step))), `${where}, up`);
        assert.equal(down, Math.max(min, Math.min(max, exact(value - step))), `${where}, down`);
        assert.equal(keyedValue(entry, value, "ArrowRight"), up, where);
        assert.equal(keyedValue(entry, value, "ArrowLeft"), down, where);
        assert.equal(keyedValue(entry, value, "PageUp"), Math.min(max, Math.max(min, exact(value + 10 * step))), where);
        assert.equal(keyedValue(entry, value, "Home"), min, where);
        assert.equal(keyedValue(entry, value, "End"), max, where);
        assert.equal(keyedValue(entry, value, "a"), null, where);
        // A drag lands on the grid that starts at the minimum, inside the range, or on the maximum, which may lie off
        // that grid (the mouse sensitivity's 200 off 1, 6, …, 196): both ends of the track are reachable.
        const dragged = draggedValue(entry, value);
        const steps = (dragged - min) / step;
        const onGrid = Math.abs(steps - Math.round(steps)) < 1e-9;
        assert.ok((onGrid || dragged === max) && dragged >= min && dragged <= max, `${where}, dragged ${dragged}`);
        assert.ok(Math.abs(dragged - Math.min(max, Math.max(min, value))) <= step / 2 + 1e-9, `${where}, dragged ${dragged}`);
        if (value >= max) assert.equal(dragged, max, `${where}, dragged`);
        if (value <= min) assert.equal(dragged, min, `${where}, dragged`);
      }
    }
  });

  test("the mouse sensitivity of real settings files", () => {
    const mouse = sliders.find((entry) => entry.key === "mouseSensivity");
    assert.deepEqual([mouse.min, mouse.step, mouse.default], [1, 5, 50]);
    assert.deepEqual([50, 100, 150].map((v) => [keyedValue(mouse, v, "ArrowUp"), keyedValue(mouse, v, "ArrowDown")]),
      [[55, 45], [105, 95], [155, 145]]);
    assert.equal(valueText(mouse, 100), "100");
    const gamma = sliders.find((entry) => entry.key === "gammaLevel");
    assert.equal(keyedValue(gamma, 2.2, "ArrowUp"), 2.25);
    assert.equal(keyedValue(gamma, 2.2, "ArrowDown"), 2.15);
  });
});
