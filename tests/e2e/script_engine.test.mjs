// The script engine the window's pages run on: the launcher's choice reaches every engine process it starts.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { launcherWindow, webProcesses } from "./harness.mjs";

let driver;

// Started without a choice of its own in the environment.
launcherWindow({ game: false, env: { JSC_useJIT: undefined }, ready: (window) => ({ driver } = window) });

test("the pages run with the script engine's JIT", () => {
  const processes = webProcesses(driver);
  assert.equal(processes.length, 1);
  const environment = readFileSync(`/proc/${processes[0]}/environ`, "utf8").split("\0");
  assert.deepEqual(environment.filter((entry) => entry.startsWith("JSC_useJIT=")), ["JSC_useJIT=1"]);
});
