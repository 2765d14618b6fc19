// A web process that dies on load must not become an endless reload: the page comes back at most three times a
// minute, then the window shows a plain native error and waits for the player's "try again". A crash ends the
// driver's session, so after the first one the window is watched through its processes and driven with xdotool.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { launcherProcesses, launcherWindow, webProcesses } from "./harness.mjs";

let display;
let folders;
let site;
let driver;

launcherWindow({ ready: (window) => ({ display, folders, site, driver } = window) });

// The launcher's own process: a child it is just starting (forked, its program not yet replaced) shows the
// launcher's binary too, so the one whose parent is not among them.
function launcherRoot() {
  const processes = launcherProcesses(driver);
  const parentOf = (pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1];
    } catch {
      return pid;  // gone meanwhile: a passing child, not the launcher
    }
  };
  return processes.find((pid) => !processes.includes(parentOf(pid)));
}

// The web processes started after `known`, once one is there (or none after five seconds).
async function nextWebProcesses(known) {
  for (let i = 0; i < 50; i++) {
    const fresh = webProcesses(driver).filter((pid) => !known.has(pid));
    if (fresh.length) return fresh;
    await sleep(100);
  }
  return [];
}

test("a page that keeps dying is brought back three times, then waits for try again", async () => {
  const launcher = launcherRoot();
  const known = new Set(webProcesses(driver));
  assert.equal(known.size, 1);

  // A frame of the site redirected to a local file takes the engine's web process down with it.
  const redirect = `${site.origin}/map?embed=launcher&fault=${encodeURIComponent(
    JSON.stringify({ status: 302, headers: { Location: "file:///etc/hostname" } }),
  )}`;
  await driver.executeScript(
    "const frame = document.createElement('iframe'); frame.src = arguments[0]; document.body.append(frame);",
    redirect,
  );
  for (let restart = 1; restart <= 3; restart++) {
    const fresh = await nextWebProcesses(known);
    assert.equal(fresh.length, 1, `the page came back after death ${restart}`);
    fresh.forEach((pid) => known.add(pid));
    await sleep(1500);
    assert.deepEqual(webProcesses(driver), fresh, `one page, and no further restart by itself after ${restart}`);
    if (restart < 3) process.kill(fresh[0], "SIGKILL");
  }
  process.kill(webProcesses(driver)[0], "SIGKILL");
  await sleep(3000);
  assert.deepEqual(webProcesses(driver), [], "no restart past the limit");
  assert.ok(launcherProcesses(driver).includes(launcher), "the launcher itself lives on");

  const env = { ...process.env, DISPLAY: display };
  const window = execFileSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "^Velmora$"], { env })
    .toString()
    .trim()
    .split("\n")[0];
  execFileSync("xdotool", ["windowactivate", "--sync", window], { env });
  execFileSync("xdotool", ["key", "Return"], { env });
  assert.equal((await nextWebProcesses(known)).length, 1, "try again starts the page");
});
