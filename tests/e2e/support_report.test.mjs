// The support report from the real window: the settings row's button makes the archive in the Downloads folder,
// says its name in a toast, and is disabled while the report is being made.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { By, Key } from "selenium-webdriver";
import { launcherWindow } from "./harness.mjs";

let folders;
let driver;

launcherWindow({ ready: (window) => ({ folders, driver } = window) });

test("the button makes the report in Downloads and names it in a toast", async () => {
  await driver.findElement(By.css('.nav-link[data-target="settings"]')).click();
  const button = driver.findElement(By.id("settings-support-report"));
  assert.equal(await button.getText(), "Собрать отчёт");
  const row = await button.findElement(By.xpath("ancestor::div[contains(@class, 'settings-row')]"));
  assert.match(await row.getText(), /Отчёт для администрации\s+Соберёт журналы и настройки без паролей в один архив/);

  // Whether the button was ever disabled: the report may be quicker than a look from here.
  await driver.executeScript(`
    window.reportButtonStates = [];
    new MutationObserver(() => window.reportButtonStates.push(arguments[0].disabled))
      .observe(arguments[0], { attributes: true, attributeFilter: ["disabled"] });`, button);
  // Pressed by keyboard: focused, then Enter.
  await driver.executeScript("arguments[0].focus()", button);
  await driver.actions().sendKeys(Key.ENTER).perform();
  await driver.wait(async () => /^Отчёт сохранён: velmora-report-.*\.zip$/.test(await driver.findElement(By.id("toast")).getText()), 30000);
  await driver.wait(() => button.isEnabled(), 5000);
  assert.deepEqual(await driver.executeScript("return window.reportButtonStates"), [true, false]);

  const toastName = (await driver.findElement(By.id("toast")).getText()).replace("Отчёт сохранён: ", "");
  const reports = readdirSync(folders.downloads).filter((name) => name.startsWith("velmora-report-"));
  assert.deepEqual(reports, [toastName]);
  const archive = join(folders.downloads, toastName);
  assert.ok(statSync(archive).size > 100);
  assert.equal(readFileSync(archive).subarray(0, 4).toString("hex"), "504b0304");
  // The window's start was recorded in the launcher's own log, in the state folder.
  assert.match(readFileSync(join(folders.root, "state", "Velmora", "launcher.log"), "utf8"), /INFO  start    лаунчер \S+ запущен/);
});
