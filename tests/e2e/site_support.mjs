// What the site content tests share: a stand-in for the system browser, the substitute site's control endpoints,
// and a content folder with the hostile corpus laid over the site's own content.
import { chmodSync, cpSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const repository = new URL("../..", import.meta.url).pathname;

// Makes a script the desktop's handler of http and https links for the launcher started with these folders; it
// writes every address it is given to a file instead of opening a browser.
export function fakeBrowser(folders) {
  const log = join(folders.root, "browser.log");
  const script = join(folders.root, "browser.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(script, 0o755);
  const applications = join(folders.data, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "velmora-test-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=Test browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n`,
  );
  const associations = "x-scheme-handler/http=velmora-test-browser.desktop\nx-scheme-handler/https=velmora-test-browser.desktop\n";
  writeFileSync(join(folders.config, "mimeapps.list"), `[Default Applications]\n${associations}`);
  return {
    opened: () => (existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : []),
  };
}

export async function control(site, pathAndQuery, body = undefined) {
  const answer = await fetch(site.origin + pathAndQuery, { method: "POST", body });
  if (!answer.ok) throw new Error(`${pathAndQuery.slice(0, 80)}: ${answer.status}`);
  return answer.text();
}

// The fault goes as the request's body: a long replacement body does not fit in a query.
export const addFault = (site, fault) => control(site, "/__control/faults", JSON.stringify(fault));

export const resetSite = (site) => control(site, "/__control/reset");

// The site's content with the hostile articles, wiki and rules in place of its own.
export function hostileContentFolder(folders) {
  const folder = join(folders.root, "hostile-site");
  cpSync(join(repository, "tools/site/content"), folder, { recursive: true });
  cpSync(join(repository, "tools/site/hostile"), folder, { recursive: true, force: true });
  return folder;
}

export async function waitFor(driver, script, timeout = 10000, ...args) {
  await driver.wait(async () => driver.executeScript(script, ...args), timeout);
}
