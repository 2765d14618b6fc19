// The whole update in the real window: an installed tree of this launcher, a signed release of a newer version
// made from this tree by scripts/release.sh and served by the substitute site; the button appears with the version,
// and installing it re-executes the launcher as the new version in the same process.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, test } from "node:test";
import { By, until } from "selenium-webdriver";
import {
  buildFolder, freePort, removeScratch, scratchFolders, startDisplay, startLauncher, startSite, stopAll, waitForStart,
} from "./harness.mjs";

const repository = new URL("../..", import.meta.url).pathname;
const NEXT = "0.2.3";

let display;
let folders;
let tree;
let deploymentFile;

before(async () => {
  folders = scratchFolders();
  tree = join(folders.root, "apps", "velmora");
  execFileSync("cmake", ["--install", buildFolder, "--prefix", tree], { stdio: "ignore" });

  const key = join(folders.root, "release.key");
  const publicKey = join(folders.root, "release.pub");
  execFileSync("minisign", ["-G", "-W", "-f", "-p", publicKey, "-s", key], { stdio: "ignore" });
  const port = await freePort();
  const release = join(folders.root, "release");
  // The newer version is built from this same tree in its own build folder (beside build/, so ccache serves it).
  execFileSync(join(repository, "scripts/release.sh"), [
    "--key", key, "--base-url", `http://127.0.0.1:${port}/launcher/files`, "--out", release, "--version", NEXT,
    "--notes", "Проверка обновления", "--build", join(repository, "build-update-next"),
    "--", `-DVELMORA_WERROR=${process.env.VELMORA_WERROR ?? "OFF"}`,
  ], { stdio: ["ignore", "ignore", "inherit"] });

  const site = await startSite(folders, ["--port", String(port), "--update-manifest", join(release, "latest.json")]);
  const deployment = JSON.parse(readFileSync(site.deploymentFile, "utf8"));
  deployment.updatePublicKey = Buffer.from(readFileSync(publicKey)).toString("base64");
  deploymentFile = join(folders.root, "deployment-update.json");
  writeFileSync(deploymentFile, JSON.stringify(deployment));
  display = await startDisplay();
});

after(async () => {
  await stopAll();
  removeScratch(folders);
});

test("the installed tree lays out the program, its pages and the desktop files", () => {
  for (const file of [
    "bin/velmora", "share/velmora/ui/index.html", "share/velmora/ui/update.js",
    "share/applications/online.velmora.launcher.desktop", "share/metainfo/online.velmora.launcher.metainfo.xml",
    "share/icons/hicolor/128x128/apps/online.velmora.launcher.png",
    "share/icons/hicolor/scalable/apps/online.velmora.launcher.svg",
  ]) {
    assert.ok(statSync(join(tree, file)).isFile(), file);
  }
  assert.deepEqual(readdirSync(tree).sort(), ["bin", "share"]);
  // The installer lists every file it laid out, and nothing else is in the tree.
  const listed = readFileSync(join(tree, "share/velmora/install-manifest"), "utf8").split("\n").filter(Boolean).sort();
  const found = readdirSync(tree, { recursive: true }).filter((name) => statSync(join(tree, name)).isFile())
    .filter((name) => name !== "share/velmora/install-manifest").sort();
  assert.deepEqual(listed, found);
  // The update archive made by release.sh carries the same list.
  const archive = readdirSync(join(folders.root, "release")).find((name) => name.endsWith(".zip"));
  const members = execFileSync("unzip", ["-Z1", join(folders.root, "release", archive)], { encoding: "utf8" });
  assert.ok(members.split("\n").includes("share/velmora/install-manifest"), members);
  execFileSync("desktop-file-validate", [join(tree, "share/applications/online.velmora.launcher.desktop")]);
  execFileSync("appstreamcli", ["validate", "--no-net", join(tree, "share/metainfo/online.velmora.launcher.metainfo.xml")]);
});

test("the button offers the new version, and installing restarts the launcher as that version", async () => {
  const program = join(tree, "bin", "velmora");
  const oldVersion = execFileSync(program, ["--version"], { encoding: "utf8" }).trim();
  assert.notEqual(oldVersion, NEXT);
  const driver = await startLauncher({ display, folders, deploymentFile, binary: program });
  await waitForStart(driver);

  // The check at start-up downloads the update, shows the button and asks once.
  const button = await driver.wait(until.elementLocated(By.id("update-btn")), 30000);
  await driver.wait(until.elementIsVisible(button), 30000);
  assert.equal(await button.getText(), `Обновить до ${NEXT}`);
  const dialog = await driver.findElement(By.id("ask"));
  await driver.wait(async () => (await dialog.getAttribute("open")) !== null, 10000);
  assert.equal(await driver.findElement(By.id("ask-title")).getText(), "Вышло обновление лаунчера");
  await driver.findElement(By.id("ask-cancel")).click();
  await driver.wait(async () => (await dialog.getAttribute("open")) === null, 5000);
  assert.ok(await button.isDisplayed(), "the button stays after Позже");

  // A later check answers from memory and does not ask again for the same version.
  await driver.executeAsyncScript("const done = arguments[0]; import('./update.js').then((u) => u.checkUpdate()).then(done);");
  assert.equal(await dialog.getAttribute("open"), null);

  // The launcher is the one process running the installed program.
  const pid = readdirSync("/proc").find((name) => {
    try {
      return /^\d+$/.test(name) && readlinkSync(`/proc/${name}/exe`) === program;
    } catch {
      return false;
    }
  });
  assert.ok(pid, "the launcher process");
  const oldProgram = statSync(program).ino;
  await button.click();

  // The same process now runs the new tree's program, with the same arguments.
  let running = null;
  for (let i = 0; i < 300 && running === null; i++) {
    try {
      const now = statSync(`/proc/${pid}/exe`).ino;
      if (now !== oldProgram && now === statSync(program).ino) running = now;
    } catch {
      // the swap is under way
    }
    if (running === null) await sleep(100);
  }
  if (running === null) {
    const notice = await driver.findElement(By.id("toast")).getAttribute("textContent").catch((e) => `(no page: ${e})`);
    assert.fail(`the launcher did not re-execute the new program; toast: ${notice}; beside the tree: ${readdirSync(join(folders.root, "apps"))}`);
  }
  // The new image's arguments are in place a moment after its program file is: read them once they are.
  let commandLine = [];
  for (let i = 0; i < 50 && commandLine.length === 0; i++) {
    commandLine = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0").filter(Boolean);
    if (commandLine.length === 0) await sleep(20);
  }
  assert.deepEqual(commandLine.slice(1), ["--automation"]);
  assert.equal(execFileSync(program, ["--version"], { encoding: "utf8" }).trim(), NEXT);
  // The old tree waited beside the new one until the new program started; the new one removes it.
  for (let i = 0; i < 100 && readdirSync(join(folders.root, "apps")).length > 1; i++) await sleep(100);
  assert.deepEqual(readdirSync(join(folders.root, "apps")), ["velmora"], "the old tree is gone");
  try {
    await driver.quit();
  } catch {
    // the session ended with the old process image
  }
});
