// The Mods page's markup builders, under node.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { modHint, optionalModsHtml, userModRowsHtml } from "../../ui/mods.js";

const scopes = [["all", "Оба сервера"], ["main", "Игровой <сервер>"]];
const info = (version) => ({ modId: "m", name: "Мод", version, side: "client", requiredOnServer: false });

describe("modHint", () => {
  test("version and file joined, empty parts left out, a missing record explained", () => {
    assert.equal(modHint({ file: "a.zip", info: info("1.2") }), "1.2 · a.zip");
    assert.equal(modHint({ file: "a.zip", info: info("") }), "a.zip");
    assert.equal(modHint({ file: "a.zip", info: null }), "Не удалось прочитать описание мода");
  });
});

describe("userModRowsHtml", () => {
  test("every outside text is escaped and the row's scope is selected", () => {
    const html = userModRowsHtml(
      [{ file: `x"><img src=x onerror=alert(1)>.zip`, scope: "main", info: { ...info("<b>"), name: "<script>" }, inServerBuild: true }],
      scopes,
    );
    assert.ok(!html.includes("<script>") && !html.includes("<img") && !html.includes("<b>"));
    assert.ok(html.includes("&lt;script&gt;"));
    assert.ok(html.includes("Игровой &lt;сервер&gt;"));
    assert.match(html, /<option value="main" selected>/);
    assert.match(html, /<option value="all">/);
    assert.match(html, /aria-label="Где подключать"/);
    assert.ok(html.includes("Этот мод уже есть в сборке сервера, там игра возьмёт версию сервера."));
  });

  test("a mod without a record shows its file name as the label and no server-build line", () => {
    const html = userModRowsHtml([{ file: "broken.zip", scope: "all", info: null, inServerBuild: false }], scopes);
    assert.match(html, /settings-row-label">broken\.zip</);
    assert.ok(!html.includes("сборке сервера"));
  });
});

describe("optionalModsHtml", () => {
  const entry = { id: "hitchlog", name: "Velmora Hitch Log", description: "d", steps: ["раз", "два"], installed: false };
  test("steps as a numbered list, an install button until installed", () => {
    const html = optionalModsHtml([entry]);
    assert.match(html, /<ol class="optional-mod-steps"><li>раз<\/li><li>два<\/li><\/ol>/);
    assert.match(html, /data-id="hitchlog">Установить</);
    assert.match(html, /Открыть папку логов/);
    assert.match(optionalModsHtml([{ ...entry, installed: true }]), /data-id="hitchlog" disabled>Установлен</);
  });
});
