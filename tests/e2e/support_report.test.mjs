// The support report from the real window: the settings row's button makes the archive in the Downloads folder,
// is disabled while the report is being made, and says where the file is in a notice that stays until dismissed,
// with "Открыть папку" (which, with no program for folders here, says so and keeps the path) and "Скопировать путь".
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
  const notice = () => driver.findElement(By.css("#toast .toast-text")).getText();
  await driver.wait(async () => /^Отчёт сохранён: \/.*\/velmora-report-.*\.zip$/.test(await notice().catch(() => "")), 30000);
  await driver.wait(() => button.isEnabled(), 5000);
  assert.deepEqual(await driver.executeScript("return window.reportButtonStates"), [true, false]);

  const archive = (await notice()).replace("Отчёт сохранён: ", "");
  const reports = readdirSync(folders.downloads).filter((name) => name.startsWith("velmora-report-"));
  assert.deepEqual(reports.map((name) => join(folders.downloads, name)), [archive]);
  assert.ok(statSync(archive).size > 100);
  assert.equal(readFileSync(archive).subarray(0, 4).toString("hex"), "504b0304");
  // The notice stays well past an ordinary one's 3.2 s.
  await driver.sleep(4000);
  assert.ok(await driver.findElement(By.id("toast")).isDisplayed());
  const actions = await driver.findElements(By.css("#toast .toast-action"));
  assert.deepEqual(await Promise.all(actions.map((action) => action.getText())), ["Открыть папку", "Скопировать путь"]);

  // No program opens folders on this machine: the text says so and the path stays.
  await actions[0].click();
  await driver.wait(async () => (await notice()).startsWith("Не нашлось программы"), 10000);
  assert.equal(await notice(), `Не нашлось программы, которая открывает папки. Отчёт сохранён здесь: ${archive}`);
  await actions[1].click();
  await driver.wait(async () => (await notice()).endsWith(archive) && !(await notice()).startsWith("Не нашлось"), 10000);
  assert.match(await notice(), /^Путь (скопирован|не скопировался, выделите его): /);

  // Dismissed by its close button, by keyboard.
  const close = await driver.findElement(By.css("#toast .toast-close"));
  await driver.executeScript("arguments[0].focus()", close);
  await driver.actions().sendKeys(Key.ENTER).perform();
  await driver.wait(async () => !(await driver.findElement(By.id("toast")).getAttribute("class")).includes("visible"), 5000);

  // The window's start was recorded in the launcher's own log, in the state folder.
  assert.match(readFileSync(join(folders.root, "state", "Velmora", "launcher.log"), "utf8"), /INFO  start    лаунчер \S+ запущен/);
});
