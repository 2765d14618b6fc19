// The launcher as a process: the window opens without automation, its close button ends the program with status
// 0, and a shell that cannot start is reported on standard error.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { once } from "node:events";
import { after, before, test } from "node:test";
import { By } from "selenium-webdriver";
import {
  launcherBinary,
  launcherEnvironment,
  launcherProcesses,
  removeScratch,
  scratchFolders,
  startDisplay,
  startLauncher,
  startSite,
  startTracked,
  stopAll,
  waitForStart,
} from "./harness.mjs";

let display;
let folders;
let site;

before(async () => {
  display = await startDisplay();
  folders = scratchFolders();
  site = await startSite(folders);
});

after(async () => {
  await stopAll();
  if (folders) removeScratch(folders);
});

test("the close button ends the program with status 0", async () => {
  const env = launcherEnvironment({ display, folders, deploymentFile: site.deploymentFile });
  const launcher = startTracked(launcherBinary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let errors = "";
  launcher.stderr.on("data", (chunk) => (errors += chunk));
  const exited = once(launcher, "exit");

  const xdotool = (...args) => execFileSync("xdotool", args, { env: { ...process.env, DISPLAY: display } }).toString();
  const window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Velmora$").trim().split("\n")[0];
  const geometry = Object.fromEntries(
    xdotool("getwindowgeometry", "--shell", window).trim().split("\n").map((line) => line.split("=")),
  );
  assert.equal(`${geometry.WIDTH}x${geometry.HEIGHT}`, "1280x780");
  // The page needs a moment to draw its title bar and report where it may be dragged.
  await new Promise((r) => setTimeout(r, 3000));
  xdotool("mousemove", "--window", window, String(Number(geometry.WIDTH) - 24), "28", "click", "1");

  const [code, signal] = await Promise.race([
    exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error(`still running; stderr: ${errors}`)), 15000)),
  ]);
  assert.deepEqual([code, signal], [0, null]);
});

test("without a display the launcher says it cannot start and fails", () => {
  const env = launcherEnvironment({ display, folders, deploymentFile: site.deploymentFile });
  delete env.DISPLAY;
  const run = spawnSync(launcherBinary, [], { env, encoding: "utf8", timeout: 30000 });
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /^не удалось запустить лаунчер: \S/);
});

test("an unknown switch is refused", () => {
  const run = spawnSync(launcherBinary, ["--no-such-switch"], { encoding: "utf8", timeout: 30000 });
  assert.equal(run.status, 2);
  assert.match(run.stderr, /velmora \[--automation\]/);
});

test("closing the main window while a second window is open ends the program", async () => {
  const driver = await startLauncher({ display, folders, deploymentFile: site.deploymentFile });
  await waitForStart(driver);
  assert.equal(launcherProcesses(driver).length, 1);
  const main = await driver.getWindowHandle();
  await driver.switchTo().newWindow("window");
  await driver.get(`${site.origin}/map`);
  await driver.switchTo().window(main);
  assert.equal((await driver.getAllWindowHandles()).length, 2);

  await driver.findElement(By.id("window-close")).click().catch(() => {});
  const deadline = Date.now() + 15000;
  while (launcherProcesses(driver).length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(launcherProcesses(driver), []);
  await driver.quit().catch(() => {});
});
