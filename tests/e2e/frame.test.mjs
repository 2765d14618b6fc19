// The page frame in the real launcher window: start-up, navigation, toasts, the confirmation dialog, the sparks
// and the window's own title bar, against the substitute site and game.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By, Key } from "selenium-webdriver";
import { inPage, launcherWindow } from "./harness.mjs";

let display;
let folders;
let driver;

launcherWindow({
  prepare(folders) {
    // A short game that fails, so that its end is reported while the tests run.
    writeFileSync(
      join(folders.config, "Vintagestory", "substitute-game.json"),
      JSON.stringify({ game: { exitAfterMs: 2500, exitCode: 3 } }),
    );
  },
  ready: (window) => ({ display, folders, driver } = window),
});

// The backdrop picture on show once its change has run: the file drawn and the scale it is drawn at.
const shownBackdrop = () =>
  driver.executeAsyncScript(`const done = arguments[0];
    setTimeout(() => {
      const shown = [...document.querySelectorAll('.backdrop-picture')].filter((picture) => {
        const style = getComputedStyle(picture);
        return style.visibility === 'visible' && style.opacity === '1';
      });
      done(shown.map((picture) => {
        const style = getComputedStyle(picture);
        return { file: /([^/]+\\.png)/.exec(style.backgroundImage)?.[1], transform: style.transform };
      }));
    }, 1000);`);

const visiblePages = () =>
  driver.executeScript(
    "return [...document.querySelectorAll('section[data-page]')].filter((s) => !s.hidden).map((s) => s.dataset.page)",
  );

describe("start-up", () => {
  test("applies the first app view and draws the frame", async () => {
    const view = await inPage(driver, "return frame.app;");
    assert.equal(view.game.path, join(folders.config, "Vintagestory"));
    assert.equal(view.settings.embers, true);
    assert.equal(await driver.getTitle(), "Velmora");
    const brand = await driver.findElement(By.css(".brand")).getText();
    assert.match(brand.replace(/\s+/g, " "), /^Velmora Launcher v 0\.2\.2$/);
    assert.deepEqual(await visiblePages(), ["home"]);
    assert.equal(await driver.executeScript("return document.querySelectorAll('#sparks .spark').length"), 28);
  });

  test("the navigation lists the pages in order and the fonts are the packaged ones", async () => {
    const labels = await driver.executeScript("return [...document.querySelectorAll('.nav-link')].map((b) => b.textContent)");
    assert.deepEqual(labels, ["Главная", "Новости", "Вики", "Карта", "Правила", "Скриншоты", "Моды", "Настройки"]);
    // document.fonts.check answers true for a family that does not exist at all: look at the faces that loaded.
    const fonts = await driver.executeAsyncScript(`const done = arguments[0];
      document.fonts.ready.then(() => done([...document.fonts].filter((face) => face.status === 'loaded')
        .map((face) => face.family.replace(/["']/g, ''))));`);
    assert.deepEqual([...new Set(fonts)].sort(), ["Alegreya Sans", "Cormorant Garamond"]);
  });
});

describe("navigation", () => {
  test("a navigation button shows its page alone, marks itself and blurs the backdrop", async () => {
    await driver.findElement(By.css('.nav [data-target="news"]')).click();
    assert.deepEqual(await visiblePages(), ["news"]);
    assert.equal(await driver.executeScript("return document.body.dataset.page"), "news");
    const current = await driver.executeScript(
      "return [...document.querySelectorAll('.nav-link.current')].map((b) => b.dataset.target)",
    );
    assert.deepEqual(current, ["news"]);
    assert.deepEqual(await shownBackdrop(), [{ file: "header-blurred.png", transform: "matrix(1.06, 0, 0, 1.06, 0, 0)" }]);
    const blurred = await driver.executeAsyncScript(`const done = arguments[0];
      const picture = new Image();
      picture.onload = () => done([picture.naturalWidth, picture.naturalHeight]);
      picture.onerror = () => done(null);
      picture.src = 'assets/header-blurred.png';`);
    assert.deepEqual(blurred, [640, 390]);
  });

  test("a click inside any data-target element opens that page; home brings the sharp backdrop back", async () => {
    await driver.executeScript(`const link = document.createElement('div');
      link.id = 'test-link'; link.dataset.target = 'wiki'; link.innerHTML = '<span><b>Вики</b></span>';
      document.querySelector('section[data-page="news"]').append(link);`);
    await driver.findElement(By.css("#test-link b")).click();
    assert.deepEqual(await visiblePages(), ["wiki"]);

    await driver.findElement(By.css('.nav [data-target="home"]')).click();
    assert.deepEqual(await visiblePages(), ["home"]);
    assert.deepEqual(await shownBackdrop(), [{ file: "header-1280.png", transform: "none" }]);
  });

  test("the map button marks nothing by itself", async () => {
    await inPage(driver, "frame.showPage('map');");
    assert.deepEqual(await visiblePages(), ["map"]);
    assert.equal(await driver.executeScript("return document.querySelectorAll('.nav-link.current').length"), 0);
    await inPage(driver, "frame.showPage('home');");
  });
});

describe("commands", () => {
  const toastText = () => driver.findElement(By.id("toast")).getText();

  test("a command error becomes a toast with its message, and call answers false", async () => {
    const answered = await inPage(driver, "return frame.call('select_server', { id: 'nowhere', proxy: false });");
    assert.equal(answered, false);
    assert.equal(await toastText(), "Такого сервера нет");
  });

  test("an argument error (a plain text) becomes a toast with that text", async () => {
    await inPage(driver, "return frame.call('select_server', { id: 'main', proxy: 'yes' });");
    const text = await toastText();
    assert.match(text, /proxy/);
    assert.match(text, /select_server/);
  });

  test("an unknown command is refused with the shell's text and changes nothing", async () => {
    const answered = await inPage(driver, "return frame.call('no_such_command');");
    assert.equal(answered, false);
    assert.equal(await toastText(), "Команды no_such_command нет");
  });

  test("calls running at once all come back, each with its own answer", async () => {
    const answers = await inPage(
      driver,
      `const calls = [
         window.velmora.invoke('get_state'),
         window.velmora.invoke('select_server', { id: 'nowhere', proxy: false }).catch((e) => e),
         window.velmora.invoke('get_state'),
         window.velmora.invoke('no_such_command').catch((e) => e),
       ];
       return Promise.all(calls);`,
    );
    assert.deepEqual(answers[0], answers[2]);
    assert.deepEqual(answers[1], { code: "unknown_server", message: "Такого сервера нет" });
    assert.equal(answers[3], "Команды no_such_command нет");
  });

  test("a page handler that throws does not stop later answers", async () => {
    const value = await inPage(
      driver,
      `window.velmora.invoke('get_state').then(() => { throw new Error('page fault'); });
       await new Promise((r) => setTimeout(r, 100));
       return window.velmora.invoke('get_state');`,
    );
    assert.equal(value.settings.selectedServer, "main");
  });
});

describe("confirmation dialog", () => {
  const ask = (options) => inPage(driver, "window.pending = frame.askAction(args[0]); return null;", options);
  const answer = () => inPage(driver, "return window.pending;");

  test("each button answers its value, in the order cancel, extra, ok", async () => {
    for (const [button, value] of [["ask-ok", "ok"], ["ask-cancel", "cancel"], ["ask-extra", "extra"]]) {
      await ask({ title: "Удалить мод?", text: "Файл будет удалён", ok: "Удалить", extra: "Удалить везде" });
      const order = await driver.executeScript(
        "return [...document.querySelectorAll('.ask-buttons button')].filter((b) => !b.hidden).map((b) => b.id)",
      );
      assert.deepEqual(order, ["ask-cancel", "ask-extra", "ask-ok"]);
      await driver.findElement(By.id(button)).click();
      assert.equal(await answer(), value);
    }
  });

  test("with an extra button the dialog is wider and the ok button steps back", async () => {
    await ask({ title: "Т", text: "т", ok: "Да", extra: "Опасно" });
    const look = await driver.executeScript(`const d = document.getElementById('ask');
      return [d.getBoundingClientRect().width, document.getElementById('ask-ok').className,
              document.getElementById('ask-extra').textContent];`);
    assert.deepEqual(look, [600, "button button-ghost", "Опасно"]);
    await driver.findElement(By.id("ask-ok")).click();
    await answer();

    await ask({ title: "Т", text: "т", ok: "Да", cancel: "Нет" });
    const plain = await driver.executeScript(`const d = document.getElementById('ask');
      return [d.getBoundingClientRect().width, document.getElementById('ask-ok').className,
              document.getElementById('ask-extra').hidden, document.getElementById('ask-cancel').textContent];`);
    assert.deepEqual(plain, [520, "button button-primary", true, "Нет"]);
    await driver.findElement(By.id("ask-cancel")).click();
    assert.equal(await answer(), "cancel");
  });

  test("a question asked while another is open waits for it: one press answers one question", async () => {
    await inPage(
      driver,
      `window.answers = [];
       frame.askAction({ title: 'Удалить мод?', text: 'Файл будет удалён', ok: 'Удалить' })
         .then((answer) => window.answers.push(['mod', answer]));
       frame.askAction({ title: 'Игра завершилась с ошибкой', text: 'Код 3', ok: 'Понятно', cancel: false })
         .then((answer) => window.answers.push(['notice', answer]));
       return null;`,
    );
    const shown = () =>
      driver.executeScript("return [document.getElementById('ask').open, document.getElementById('ask-title').textContent]");
    assert.deepEqual(await shown(), [true, "Удалить мод?"]);
    await driver.findElement(By.id("ask-cancel")).click();
    await driver.wait(async () => (await shown())[1] === "Игра завершилась с ошибкой", 2000);
    assert.deepEqual(await driver.executeScript("return window.answers"), [["mod", "cancel"]]);
    assert.equal(await driver.executeScript("return document.getElementById('ask-cancel').hidden"), true);
    await driver.findElement(By.id("ask-ok")).click();
    await driver.wait(() => driver.executeScript("return window.answers.length === 2"), 2000);
    assert.deepEqual(await driver.executeScript("return window.answers"), [["mod", "cancel"], ["notice", "ok"]]);
    assert.equal((await shown())[0], false);
  });

  test("Escape answers empty, and confirmAction false; only ok confirms", async () => {
    await ask({ title: "Т", text: "т", ok: "Да", cancel: false });
    assert.equal(await driver.executeScript("return document.getElementById('ask-cancel').hidden"), true);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    assert.equal(await answer(), "");

    await inPage(driver, "window.pending = frame.confirmAction({ title: 'Т', text: 'т', ok: 'Да' }); return null;");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    assert.equal(await answer(), false);

    await inPage(driver, "window.pending = frame.confirmAction({ title: 'Т', text: 'т', ok: 'Да' }); return null;");
    await driver.findElement(By.id("ask-ok")).click();
    assert.equal(await answer(), true);
  });
});

describe("sparks", () => {
  const sparksShown = () =>
    driver.executeScript("return getComputedStyle(document.getElementById('sparks')).display !== 'none'");
  // Visible sparks by thirds of the window's height: sparks in flight everywhere, not all at the bottom.
  const litThirds = () =>
    driver.executeScript(`const lit = [0, 0, 0];
      for (const spark of document.querySelectorAll('#sparks .spark')) {
        const box = spark.getBoundingClientRect();
        const centre = box.top + box.height / 2;
        if (Number(getComputedStyle(spark).opacity) > 0 && centre >= 0 && centre < innerHeight) {
          lit[Math.floor((3 * centre) / innerHeight)]++;
        }
      }
      return lit;`);
  const env = () => ({ ...process.env, DISPLAY: display });
  const touchWindow = async () => {
    const rect = await driver.manage().window().getRect();
    execFileSync("xdotool", ["mousemove", String(rect.x + 640 + Math.round(Math.random() * 40)), String(rect.y + 600)], {
      env: env(),
    });
  };

  test("follow embers in the app view, already spread over the window when switched back on", async () => {
    const window = execFileSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "^Velmora$"], { env: env() })
      .toString().trim().split("\n")[0];
    execFileSync("xdotool", ["windowactivate", "--sync", window], { env: env() });
    assert.equal(await sparksShown(), true);
    assert.equal(await inPage(driver, "return frame.call('update_settings', { patch: { embers: false } });"), true);
    assert.equal(await sparksShown(), false);
    const saved = JSON.parse(readFileSync(join(folders.config, "Velmora", "settings.json"), "utf8"));
    assert.equal(saved.embers, false);

    assert.equal(await inPage(driver, "return frame.call('update_settings', { patch: { embers: true } });"), true);
    assert.equal(await sparksShown(), true);
    await touchWindow();
    await sleep(600);
    const thirds = await litThirds();
    assert.ok(thirds.every((rows) => rows > 0), String(thirds));
  });

  test("left alone, the fire settles and stops drawing; the next touch lights it again", async () => {
    assert.equal(await driver.executeScript("return document.hasFocus()"), true);
    const { rest, fade } = await driver.executeScript(
      "return import('./sparks.js').then((s) => ({ rest: s.REST_AFTER_MS, fade: s.FADE_MS }))",
    );
    await touchWindow();
    await sleep(rest + fade + 1000);
    assert.deepEqual(await litThirds(), [0, 0, 0]);
    await touchWindow();
    await sleep(800);
    const thirds = await litThirds();
    assert.ok(thirds.some((rows) => rows > 0), String(thirds));
  });
});

describe("title bar", () => {
  const windowRect = () => driver.manage().window().getRect();

  test("the maximise button toggles between maximised and the normal size", async () => {
    const before = await windowRect();
    assert.deepEqual([before.width, before.height], [1280, 780]);
    await driver.findElement(By.id("window-maximize")).click();
    await driver.wait(async () => (await windowRect()).width > 1280, 5000);
    await driver.findElement(By.id("window-maximize")).click();
    await driver.wait(async () => (await windowRect()).width === 1280, 5000);
  });

  test("a double click on the brand toggles maximise, and restores the normal size", async () => {
    const env = { ...process.env, DISPLAY: display };
    const xdotool = (...args) => execFileSync("xdotool", args, { env });
    const doubleClickBrand = async () => {
      const rect = await windowRect();
      xdotool("mousemove", String(rect.x + 200), String(rect.y + 28));
      xdotool("click", "--repeat", "2", "--delay", "120", "1");
    };
    await doubleClickBrand();
    await driver.wait(async () => (await windowRect()).width > 1280, 5000);
    // A press within twice the double-click time (2 × 400 ms) of the press before last makes a triple click, which
    // toggles nothing: the second double click comes well after the first.
    await sleep(1000);
    await doubleClickBrand();
    await driver.wait(async () => (await windowRect()).width === 1280, 5000);
    await sleep(500);
    const rect = await windowRect();
    assert.deepEqual([rect.width, rect.height], [1280, 780]);
  });

  test("at the minimum width the gutter narrows and every navigation entry stays clear of the window buttons", async () => {
    await driver.manage().window().setRect({ width: 800, height: 500 });
    await driver.wait(async () => (await windowRect()).width === 1080, 5000);
    const layout = await driver.executeScript(`const nav = [...document.querySelectorAll('.nav-link')].map((b) => b.getBoundingClientRect());
      return { gutter: getComputedStyle(document.documentElement).getPropertyValue('--gutter').trim(),
               navRight: Math.max(...nav.map((r) => r.right)),
               buttonsLeft: document.querySelector('.window-buttons').getBoundingClientRect().left,
               height: innerHeight };`);
    assert.equal(layout.gutter, "28px");
    assert.equal(layout.height, 660);
    assert.ok(layout.navRight < layout.buttonsLeft, JSON.stringify(layout));
    await driver.manage().window().setRect({ width: 1280, height: 780 });
    await driver.wait(async () => (await windowRect()).width === 1280, 5000);
  });

  test("dragging the brand moves the window; pressing a navigation button does not", async () => {
    const env = { ...process.env, DISPLAY: display };
    const xdotool = (...args) => execFileSync("xdotool", args, { env });
    const start = await windowRect();
    xdotool("mousemove", String(start.x + 200), String(start.y + 28));
    xdotool("mousedown", "1");
    for (let step = 1; step <= 10; step++) {
      xdotool("mousemove", String(start.x + 200 + step * 12), String(start.y + 28 + step * 8));
      await sleep(30);
    }
    xdotool("mouseup", "1");
    await driver.wait(async () => (await windowRect()).x !== start.x, 5000);
    const moved = await windowRect();
    assert.ok(Math.abs(moved.x - start.x - 120) <= 4 && Math.abs(moved.y - start.y - 80) <= 4, JSON.stringify(moved));

    const news = await driver.findElement(By.css('.nav [data-target="news"]')).getRect();
    xdotool("mousemove", String(moved.x + news.x + 10), String(moved.y + news.y + 10));
    xdotool("mousedown", "1");
    xdotool("mousemove", String(moved.x + news.x + 90), String(moved.y + news.y + 70));
    xdotool("mouseup", "1");
    await sleep(300);
    const still = await windowRect();
    assert.deepEqual([still.x, still.y], [moved.x, moved.y]);
  });
});

describe("packaged files", () => {
  test("a missing packaged file is a 404 for the page, which goes on working", async () => {
    const loaded = await inPage(
      driver,
      `const image = new Image();
       const result = await new Promise((resolve) => {
         image.onload = () => resolve('loaded'); image.onerror = () => resolve('refused');
         image.src = 'assets/no-such-picture.png';
       });
       const view = await window.velmora.invoke('get_state');
       return [result, view.settings.selectedServer];`,
    );
    assert.deepEqual(loaded, ["refused", "main"]);
    assert.ok(!existsSync(join(folders.root, "no-such-picture.png")));
  });
});

describe("events", () => {
  test("a launched game minimises the window; its end restores it and reaches the page as game-exited", async () => {
    const launched = await inPage(
      driver,
      `window.exits = [];
       window.velmora.listen('game-exited', (event) => window.exits.push(event.payload));
       window.velmora.listen('game-exited', () => { throw new Error('a faulty listener'); });
       window.velmora.listen('game-exited', (event) => window.exits.push('second ' + event.payload.server));
       const ok = await frame.call('launch');
       return [ok, frame.app.runningServer, document.visibilityState];`,
    );
    assert.deepEqual(launched.slice(0, 2), [true, "main"]);
    await driver.wait(() => driver.executeScript("return document.visibilityState === 'hidden'"), 5000);

    await driver.wait(() => driver.executeScript("return window.exits.length === 2"), 20000);
    const exits = await driver.executeScript("return window.exits");
    assert.deepEqual(exits[0], {
      server: "main",
      success: false,
      logPath: join(folders.config, "Velmora", "profiles", "main", "Logs", "launcher-game-output.log"),
    });
    assert.equal(exits[1], "second main");
    await driver.wait(() => driver.executeScript("return document.visibilityState === 'visible'"), 5000);
    const view = await inPage(driver, "return window.velmora.invoke('get_state');");
    assert.equal(view.runningServer, null);
  });
});

describe("dialogs", () => {
  test("the folder picker opens over the window with the command's title; closing it answers the command", async () => {
    const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } }).toString();
    const before = await inPage(driver, "return frame.app.game.path;");
    await inPage(driver, "window.picked = frame.call('choose_game_folder'); return null;");
    const dialog = xdotool("search", "--sync", "--onlyvisible", "--name", "^Папка с Vintage Story$").trim();
    assert.match(dialog, /^\d+$/);
    await sleep(500);
    xdotool("windowfocus", "--sync", dialog);
    xdotool("key", "Escape");
    assert.equal(await inPage(driver, "return window.picked;"), true);
    assert.equal(await inPage(driver, "return frame.app.game.path;"), before);
  });
});
