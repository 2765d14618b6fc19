// One session with a browser (or the launcher, or the minimal window) that its WebDriver starts: the driver listens
// on a free loopback port in a process group of its own, and it and everything it started end with the session.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { setTimeout as sleep } from "node:timers/promises";
import { Builder } from "selenium-webdriver";
import { freePort } from "../tests/e2e/harness.mjs";

// Runs `use(driver, { root, requested })` in a fresh session: `root` is the driver's process id (the browser's
// processes are below it), `requested` the time the session was asked for. Answers what `use` answers.
export async function withDriverSession({ driver: command, capabilities, env }, use) {
  const port = await freePort();
  const driverProcess = spawn(command, [`--port=${port}`], { env, stdio: "ignore", detached: true });
  const exited = once(driverProcess, "exit");
  try {
    for (let i = 0; i < 100; i++) {
      try {
        if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
      } catch {
        await sleep(100);
      }
    }
    const requested = Date.now();
    const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    try {
      return await use(driver, { root: driverProcess.pid, requested });
    } finally {
      await driver.quit().catch(() => {});
    }
  } finally {
    try {
      process.kill(-driverProcess.pid, "SIGKILL");
    } catch {
      // already gone
    }
    await exited;
  }
}
