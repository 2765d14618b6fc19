// The update button's rules, under node.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { UPDATE_CHECK_MS, shouldAsk, updateButtonText, updateQuestion } from "../../ui/update_model.js";

describe("update button", () => {
  test("texts and the four-hour period", () => {
    assert.equal(updateButtonText("0.3.0"), "Обновить до 0.3.0");
    assert.deepEqual(updateQuestion("0.3.0"), {
      title: "Вышло обновление лаунчера",
      text: "Версия 0.3.0 уже скачана. Лаунчер установит её и перезапустится.",
      ok: "Обновить",
      cancel: "Позже",
    });
    assert.equal(UPDATE_CHECK_MS, 14_400_000);
  });

  test("the dialog opens once per version and waits out a game, a synchronisation or another dialog", () => {
    const idle = { version: "0.3.0", offered: null, gameRunning: false, syncing: false, dialogOpen: false };
    const cases = [
      [{}, true],
      [{ offered: "0.3.0" }, false],
      [{ offered: "0.2.9" }, true],
      [{ gameRunning: true }, false],
      [{ syncing: true }, false],
      [{ dialogOpen: true }, false],
    ];
    for (const [change, expected] of cases) {
      assert.equal(shouldAsk({ ...idle, ...change }), expected, JSON.stringify(change));
    }
  });
});
