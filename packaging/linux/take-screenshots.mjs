// Takes the metainfo's screenshots from the real launcher window, the demo's way: the substitute site and game on
// loopback, scratch data folders, a private virtual display. Run it after a build, in a network namespace of its own
// if others' tests run on the machine:
//   VELMORA_BINARY=build/velmora VELMORA_BUILD_DIR=build node packaging/linux/take-screenshots.mjs
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { By } from "selenium-webdriver";
import {
  removeScratch, scratchFolders, startDisplay, startLauncher, startSite, stopAll, waitForStart,
} from "../../tests/e2e/harness.mjs";

const out = new URL("screenshots/", import.meta.url).pathname;
// The pages, in the metainfo's order.
const pages = ["home", "mods", "settings"];

const display = await startDisplay();
const folders = scratchFolders();
try {
  const site = await startSite(folders);
  const driver = await startLauncher({ display, folders, deploymentFile: site.deploymentFile });
  await waitForStart(driver);
  for (const page of pages) {
    await driver.findElement(By.css(`.nav [data-target="${page}"]`)).click();
    // The news, status and ping arrive and the backdrop's transition ends.
    await sleep(4000);
    writeFileSync(join(out, `${page}.png`), Buffer.from(await driver.takeScreenshot(), "base64"));
    console.log(join(out, `${page}.png`));
  }
  await driver.quit();
} finally {
  await stopAll();
  removeScratch(folders);
}
