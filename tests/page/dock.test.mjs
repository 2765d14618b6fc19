// The launch bar's decisions, under node: routes, places, the bar's rows, progress and the launch sequence texts.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  barContent, createRateMeter, durationText, menuOptions, offlineQuestion, onlinePlace, pingPlace, progressText,
  selectedName, shouldRefresh, sizeText, syncFailureQuestion, syncToast,
} from "../../ui/dock_model.js";

const main = { id: "main", name: "Игровой сервер", address: "203.0.113.10", directAddress: "203.0.113.10",
  proxyAddress: "198.51.100.40", restricted: false, access: true };
const test_ = { id: "test", name: "Тестовый сервер", address: "203.0.113.20:9020",
  directAddress: "203.0.113.20:9020", proxyAddress: null, restricted: true, access: true };

function view({ selected = "main", useProxy = false, servers = [main, test_], path = "/games/vs", version = "1.20.4",
  runningServer = null } = {}) {
  return { settings: { selectedServer: selected, useProxy, minimizeOnLaunch: true, launchArgs: "", embers: true },
    servers, game: { path, version }, runningServer };
}

describe("server switcher", () => {
  test("a server with a relay gives two options; the relay's selection shows the short relay name", () => {
    const options = menuOptions(view({ useProxy: true }));
    assert.deepEqual(options.map((o) => [o.name, o.proxy, o.address, o.selected]), [
      ["Игровой сервер", false, "203.0.113.10", false],
      ["Игровой сервер, прокси в России", true, "198.51.100.40", true],
      ["Тестовый сервер", false, "203.0.113.20:9020", false],
    ]);
    assert.equal(selectedName(view({ useProxy: true })), "Игровой сервер, прокси");
    assert.equal(selectedName(view({ useProxy: false })), "Игровой сервер");
    // The relay setting means nothing for a server without a relay.
    assert.equal(selectedName(view({ selected: "test", useProxy: true })), "Тестовый сервер");
    assert.equal(menuOptions(view({ selected: "test", useProxy: true }))[2].selected, true);
  });

  test("a locked server's options are locked; an empty address says so", () => {
    const locked = { ...main, access: false };
    const bare = { ...test_, directAddress: "", address: "" };
    const options = menuOptions(view({ servers: [locked, bare], selected: "test" }));
    assert.deepEqual(options.map((o) => [o.detail, o.locked]), [["locked", true], ["locked", true], ["no-address", false]]);
  });

  test("ping and online places", () => {
    const pings = new Map([["main", { id: "main", direct: null, proxy: 48 }]]);
    const statuses = new Map([
      ["main", { id: "main", online: true, players: null, max: null }],
      ["test", { id: "test", online: false, players: null, max: null }],
      ["full", { id: "full", online: true, players: 12, max: 60 }],
    ]);
    assert.equal(pingPlace(pings, "main", false), "· нет ответа");
    assert.equal(pingPlace(pings, "main", true), "· 48 мс");
    assert.equal(pingPlace(pings, "test", false), "");
    assert.equal(onlinePlace(statuses, "main"), " · в сети");
    assert.equal(onlinePlace(statuses, "test"), " · не в сети");
    assert.equal(onlinePlace(statuses, "full"), " · 12 из 60 игроков");
    assert.equal(onlinePlace(statuses, "other"), "");
  });

  test("refreshes skip while one is in flight, the window is hidden or a game runs", () => {
    assert.equal(shouldRefresh({ busy: false, hidden: false, view: view() }), true);
    assert.equal(shouldRefresh({ busy: true, hidden: false, view: view() }), false);
    assert.equal(shouldRefresh({ busy: false, hidden: true, view: view() }), false);
    assert.equal(shouldRefresh({ busy: false, hidden: false, view: view({ runningServer: "main" }) }), false);
  });
});

describe("launch bar", () => {
  test("its rows, first match winning", () => {
    const row = (v, sync = null) => {
      const b = barContent(v, sync);
      return [b.state, b.label, b.enabled, b.infoLabel, b.infoValue, b.action];
    };
    assert.deepEqual(row(view({ runningServer: "main" }), { phase: "check" }),
      ["running", "Отменить", true, "Моды сервера", "Проверяем моды сервера", "cancel"]);
    assert.deepEqual(row(view(), { phase: "download", file: "a.zip", cancelling: true }),
      ["running", "Отменяем…", false, "Моды сервера: a.zip", "Останавливаем обновление", "cancel"]);
    assert.deepEqual(row(view({ runningServer: "main", path: null })),
      ["running", "Игра запущена", false, "Сервер", "Игровой сервер", null]);
    assert.deepEqual(row(view({ path: null })),
      ["idle", "Указать игру", true, "Vintage Story не найдена", "Выберите папку, куда установлена игра", "choose"]);
    assert.deepEqual(row(view({ servers: [{ ...main, address: "" }] })),
      ["unavailable", "Играть", false, "Vintage Story 1.20.4", "Адрес этого сервера пока не задан", null]);
    assert.deepEqual(row(view({ version: null })), ["idle", "Играть", true, "Vintage Story", "/games/vs", "launch"]);
  });

  test("progress: the file's place, bytes of the whole sync, then the smoothed speed and the time left", () => {
    const at = { phase: "download", file: "a.zip", index: 3, count: 9, done: 5_500_000, total: 120_000_000 };
    assert.equal(progressText({ phase: "check", file: "", done: 0, total: 0 }), "Проверяем моды сервера");
    assert.equal(progressText(at), "мод 3 из 9 · 5,2 из 114 МБ");
    assert.equal(progressText(at, 2 * 1048576), "мод 3 из 9 · 5,2 из 114 МБ · 2 МБ/с · ещё 55 с");
    assert.equal(progressText({ ...at, done: 0, total: 30 * 1048576 }, 0.1 * 1048576),
      "мод 3 из 9 · 0 из 30 МБ · 0,1 МБ/с · ещё 5 мин");
    assert.equal(progressText({ phase: "install", file: "a.zip", done: 1, total: 1 }), "Проверяем моды сервера");
    assert.deepEqual([59.4, 61, 3600 + 120].map(durationText), ["59 с", "1 мин 1 с", "1 ч 2 мин"]);
    assert.deepEqual([0, 1048576 * 9.96, 1048576 * 10.4].map(sizeText), ["0 МБ", "10 МБ", "10 МБ"]);
  });

  test("the speed follows a change over seconds, not at once, and waits a second before it is shown", () => {
    const meter = createRateMeter(3000);
    const mb = 1048576;
    meter.add({ phase: "check" }, 0);
    meter.add({ phase: "download", done: 0 }, 0);
    assert.equal(meter.rate(), null);
    for (let t = 100; t <= 5000; t += 100) meter.add({ phase: "download", done: (t / 1000) * 4 * mb }, t);
    assert.ok(Math.abs(meter.rate() - 4 * mb) < 1, String(meter.rate()));
    assert.equal(meter.settled(500), false);
    assert.equal(meter.settled(5000), true);
    // A stall of one event's length moves the shown speed only a little.
    meter.add({ phase: "download", done: 20 * mb }, 5400);
    assert.ok(meter.rate() > 3 * mb && meter.rate() < 4 * mb, String(meter.rate()));
  });

  test("a server known to be down asks first; one up or not yet known does not", () => {
    const server = { id: "main" };
    assert.deepEqual(offlineQuestion(new Map([["main", { online: false }]]), server),
      { title: "Сервер не в сети", text: "Сервер сейчас не в сети. Всё равно запустить?", ok: "Запустить" });
    assert.equal(offlineQuestion(new Map([["main", { online: true }]]), server), null);
    assert.equal(offlineQuestion(new Map(), server), null);
    assert.equal(offlineQuestion(new Map([["main", { online: false }]]), null), null);
  });

  test("the notice after a sync, and the questions after a failed one", () => {
    assert.equal(syncToast({ updated: 0, removed: 0, fallback: false }), null);
    assert.equal(syncToast({ updated: 2, removed: 1, fallback: false }), "Моды обновлены: 3");
    assert.equal(syncToast({ updated: 2, removed: 0, fallback: false, bytes: 150 * 1048576 }, 12_400),
      "Моды обновлены: 2 · 150 МБ за 12 с");
    assert.equal(syncToast({ updated: 0, removed: 0, fallback: true }),
      "Сайт недоступен, моды сверены с Google Диском. Обновлено: 0");
    const password = syncFailureQuestion({ code: "mods_password" }, "Не указан пароль сервера");
    assert.equal(password.title, "Нужен пароль сервера");
    assert.equal(password.ok, "Запустить так");
    assert.ok(password.text.startsWith("Не указан пароль сервера. Укажите его в настройках лаунчера"));
    const other = syncFailureQuestion("сеть недоступна", "сеть недоступна");
    assert.equal(other.title, "Не удалось обновить моды");
    assert.ok(other.text.startsWith("сеть недоступна. Можно запустить игру с уже скачанными модами"));
  });
});
