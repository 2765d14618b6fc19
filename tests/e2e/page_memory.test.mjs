// A site page in the embedded map that keeps allocating must not take the machine's memory: at the page memory
// limit (here 600 MiB, set through the environment) the engine ends the page's process, the launcher brings its
// page back like after a crash and says so in launcher.log.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import { launcherWindow, webProcesses } from "./harness.mjs";
import { addFault, control } from "./site_support.mjs";

let folders;
let site;
let driver;

launcherWindow({
  game: false,
  env: { VELMORA_PAGE_MEMORY_LIMIT_MIB: "600" },
  ready: (window) => ({ folders, site, driver } = window),
});

const logLines = () => {
  const log = join(folders.root, "state", "Velmora", "launcher.log");
  return existsSync(log) ? readFileSync(log, "utf8").split("\n") : [];
};

const newsRequests = async () =>
  JSON.parse(await control(site, "/__control/requests")).filter((r) => r.target.startsWith("/articles/api/list")).length;

test("the map frame allocating without end: the page's process is ended at the limit and the page starts again", async (t) => {
  assert.ok(logLines().some((line) => line.includes("предел памяти страницы: 600 МиБ")), "the limit is logged at start");
  // 32 MiB more every 100 ms, each page written so that it is really held.
  await addFault(site, {
    path: "/map",
    contentType: "text/html; charset=utf-8",
    body: `<!doctype html><meta charset="utf-8"><body class="embed"><p id="world-map">Карта</p><script>
      const kept = [];
      setInterval(() => kept.push(new Uint8Array(32 << 20).fill(1)), 100);
    </script>`,
  });
  const [page] = webProcesses(driver);
  const asked = await newsRequests();
  const start = Date.now();
  await driver.findElement(By.id("open-map")).click();
  let line;
  for (let i = 0; i < 300 && !line; i++) {
    await sleep(100);
    line = logLines().find((text) => text.includes("превысила предел памяти"));
  }
  assert.ok(line, "the end of the process is logged");
  t.diagnostic(`${((Date.now() - start) / 1000).toFixed(1)} s after the click: ${line}`);
  assert.match(line, /страница превысила предел памяти 600 МиБ, процесс завершён; страница загружается заново/);
  let started = false;
  for (let i = 0; i < 200 && !started; i++) {
    await sleep(100);
    const now = webProcesses(driver);
    started = now.length === 1 && now[0] !== page && (await newsRequests()) > asked;
  }
  assert.ok(started, "a fresh page process started the page again");
});
