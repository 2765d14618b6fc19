// The screenshots page's own pattern in the real launcher window: the page lists the screenshots and asks for every
// missing thumbnail, two at a time. Prints one JSON line: the wall time from entering the page until every thumbnail
// is on disk, and the resident memory of the launcher's own process (where the thumbnails are made) when idle
// before, at its peak during the burst, and after it. Usage: SHOTS=FOLDER node bench/screenshot_thumbnails_page.mjs
import { copyFileSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import {
  launcherProcesses,
  removeScratch,
  scratchFolders,
  startDisplay,
  startLauncher,
  startSite,
  stopAll,
  waitForStart,
} from "../tests/e2e/harness.mjs";

const SETTLE_MS = Number(process.env.BENCH_SETTLE_MS ?? 3000);

function statusKiB(pid, field) {
  const line = readFileSync(`/proc/${pid}/status`, "utf8").split("\n").find((l) => l.startsWith(`${field}:`));
  return Number(line.split(/\s+/)[1]);
}

const pictures = readdirSync(process.env.SHOTS);
const display = await startDisplay();
const folders = scratchFolders({ game: false });
try {
  for (const name of pictures) copyFileSync(join(process.env.SHOTS, name), join(folders.screenshots, name));
  const site = await startSite(folders);
  const driver = await startLauncher({ display, folders, deploymentFile: site.deploymentFile });
  await waitForStart(driver);
  const [launcher] = launcherProcesses(driver);
  await sleep(SETTLE_MS);
  const idleKiB = statusKiB(launcher, "VmRSS");

  const made = () => readdirSync(folders.thumbnails).filter((name) => !name.startsWith(".")).length;
  const started = performance.now();
  await driver.executeScript("document.querySelector('.nav [data-target=\"screenshots\"]').click()");
  let peakKiB = idleKiB;
  while (made() < pictures.length) {
    peakKiB = Math.max(peakKiB, statusKiB(launcher, "VmRSS"));
    if (performance.now() - started > 600000) throw new Error(`only ${made()} of ${pictures.length} thumbnails`);
    await sleep(50);
  }
  const seconds = (performance.now() - started) / 1000;
  await sleep(SETTLE_MS);
  const afterKiB = statusKiB(launcher, "VmRSS");
  console.log(JSON.stringify({ seconds, idleKiB, peakKiB, afterKiB, count: pictures.length }));
  await driver.quit().catch(() => {});
} finally {
  await stopAll();
  removeScratch(folders);
}
