// Runs the real launcher window under a private X server and drives it with WebKitWebDriver. Every process started
// here is ended here, by its id (the driver's by its process group, which holds the launcher it started).
import { spawn, execFileSync } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before } from "node:test";
import { Builder } from "selenium-webdriver";

export const launcherBinary = process.env.VELMORA_BINARY;
export const buildFolder = process.env.VELMORA_BUILD_DIR;
const siteBinary = join(buildFolder ?? "", "tools/site/velmora-site");
const repository = new URL("../..", import.meta.url).pathname;

const started = [];

function track(child, { group = false } = {}) {
  started.push({ child, group });
  return child;
}

function stopProcess({ child, group }) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const exited = once(child, "exit");
  const signal = (name) => {
    try {
      process.kill(group ? -child.pid : child.pid, name);
    } catch {
      // already gone
    }
  };
  signal("SIGTERM");
  const hard = setTimeout(() => signal("SIGKILL"), 3000);
  return exited.then(() => clearTimeout(hard));
}

export async function stopAll() {
  while (started.length) await stopProcess(started.pop());
}

export async function freePort() {
  const server = createServer();
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

// Xvfb picks a free display itself and tells its number; openbox makes window-state calls work. `screen` is
// WIDTHxHEIGHT.
export async function startDisplay(screen = "1600x1000") {
  const xvfb = track(
    spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${screen}x24`, "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    }),
  );
  let text = "";
  for await (const chunk of xvfb.stdio[3]) {
    text += chunk;
    if (text.includes("\n")) break;
  }
  const display = `:${text.trim()}`;
  track(spawn("openbox", [], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" }));
  await sleep(300);
  return display;
}

// Scratch data folders: roaming (config), local (data), Pictures and Downloads, with the substitute game installed
// where discovery finds it.
export function scratchFolders({ game = true } = {}) {
  const root = mkdtempSync(join(tmpdir(), "velmora-e2e-"));
  const folders = {
    root,
    config: join(root, "config"),
    data: join(root, "data"),
    pictures: join(root, "Pictures"),
    downloads: join(root, "Downloads"),
  };
  folders.screenshots = join(folders.pictures, "Vintagestory");
  folders.thumbnails = join(folders.data, "Velmora", "thumbnails");
  mkdirSync(folders.config, { recursive: true });
  mkdirSync(folders.screenshots, { recursive: true });
  mkdirSync(folders.thumbnails, { recursive: true });
  mkdirSync(folders.downloads);
  writeFileSync(
    join(folders.config, "user-dirs.dirs"),
    `XDG_PICTURES_DIR="${folders.pictures}"\nXDG_DOWNLOAD_DIR="${folders.downloads}"\n`,
  );
  if (game) installGame(join(folders.config, "Vintagestory"));
  return folders;
}

// Makes `folder` a game folder with the built substitute game.
export function installGame(folder) {
  execFileSync(join(repository, "tools/game/install-game.sh"), [folder], {
    env: { ...process.env, VELMORA_BUILD: buildFolder },
  });
}

export function removeScratch(folders) {
  rmSync(folders.root, { recursive: true, force: true });
}

// The substitute community site on loopback; answers its origin and the deployment file pointing the launcher at it.
// `options` are more of the site's options (tools/site/README.md), as an array or as `{ args }`.
export async function startSite(folders, options = []) {
  const args = Array.isArray(options) ? options : options.args ?? [];
  const deploymentFile = join(folders.root, "deployment.json");
  const site = track(
    spawn(siteBinary, [...(args.includes("--port") ? [] : ["--port", "0"]), "--deployment-out", deploymentFile, ...args], {
      stdio: ["ignore", "pipe", "inherit"],
    }),
  );
  let text = "";
  for await (const chunk of site.stdout) {
    text += chunk;
    if (/origin \S+\n/.test(text)) break;
  }
  const origin = /origin (\S+)\n/.exec(text)?.[1];
  if (!origin) throw new Error(`the substitute site did not start: ${text}`);
  site.stdout.resume();
  return { origin, deploymentFile };
}

async function waitForDriver(port) {
  for (let i = 0; i < 100; i++) {
    try {
      const answer = await fetch(`http://127.0.0.1:${port}/status`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error("WebKitWebDriver did not start");
}

// Starts the launcher with `--automation` through WebKitWebDriver; the launcher inherits the driver's environment.
// `binary` replaces the built launcher (an installed tree's, say).
export async function startLauncher({ display, folders, deploymentFile, env = {}, binary = launcherBinary }) {
  const port = await freePort();
  const launcherEnv = { ...launcherEnvironment({ display, folders, deploymentFile }), ...env };
  const webDriver = track(
    spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
      env: launcherEnv,
      stdio: ["ignore", "ignore", "inherit"],
      detached: true,
    }),
    { group: true },
  );
  await waitForDriver(port);
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({
      browserName: "velmora",
      "webkitgtk:browserOptions": { binary, args: ["--automation"] },
    })
    .build();
  await driver.manage().setTimeouts({ script: 15000 });
  driver.processGroup = webDriver.pid;
  return driver;
}

// The launcher processes the driver started (they share its process group).
export function launcherProcesses(driver) {
  return readdirSync("/proc").filter((name) => {
    if (!/^\d+$/.test(name)) return false;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const group = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
      return group === driver.processGroup && readlinkSync(`/proc/${name}/exe`) === launcherBinary;
    } catch {
      return false;
    }
  });
}

// The engine's web processes of the launcher the driver started (one per view that shows a page).
export function webProcesses(driver) {
  return readdirSync("/proc").filter((name) => {
    if (!/^\d+$/.test(name)) return false;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const group = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
      return group === driver.processGroup && readlinkSync(`/proc/${name}/exe`).endsWith("/WebKitWebProcess");
    } catch {
      return false;
    }
  }).map(Number);
}

// The environment the launcher gets when started without the driver.
export function launcherEnvironment({ display, folders, deploymentFile }) {
  const env = {
    ...process.env,
    DISPLAY: display,
    WEBKIT_DISABLE_DMABUF_RENDERER: "1",
    XDG_CONFIG_HOME: folders.config,
    XDG_DATA_HOME: folders.data,
    XDG_STATE_HOME: join(folders.root, "state"),
    // No session bus here: the file chooser keeps its settings in memory instead of failing to reach dconf.
    GSETTINGS_BACKEND: "memory",
  };
  delete env.WAYLAND_DISPLAY;
  if (deploymentFile) env.VELMORA_DEPLOYMENT = deploymentFile;
  return env;
}

export function startTracked(command, args, options) {
  return track(spawn(command, args, options));
}

// One launcher window for a test file: a private display, scratch folders, the substitute site and the launcher driven
// through WebKitWebDriver, started before the file's tests and ended after them. `prepare(folders)` runs before the
// site starts (settings, game options, content); `site` holds the site's options (or makes them from the folders);
// `ready(window)` runs once the page has started. The answer's members (display, folders, site, driver) are there
// from then on.
export function launcherWindow({ game = true, prepare, site: siteOptions = [], env, ready, screen } = {}) {
  const window = {};
  before(async () => {
    window.display = await startDisplay(screen);
    window.folders = scratchFolders({ game });
    await prepare?.(window.folders);
    const options = typeof siteOptions === "function" ? siteOptions(window.folders) : siteOptions;
    window.site = await startSite(window.folders, options);
    const { display, folders } = window;
    window.driver = await startLauncher({ display, folders, deploymentFile: window.site.deploymentFile, env });
    await waitForStart(window.driver);
    await ready?.(window);
  });
  after(async () => {
    await window.driver?.quit().catch(() => {});
    await stopAll();
    if (window.folders) removeScratch(window.folders);
  });
  return window;
}

// Waits for the page's start-up to have applied the first app view.
export async function waitForStart(driver) {
  await driver.wait(async () => driver.executeScript("return document.readyState === 'complete'"), 15000);
  await driver.wait(
    async () =>
      driver.executeScript(
        "return import('./frame.js').then((frame) => frame.app !== null)",
      ),
    15000,
  );
}

// Runs `body` (an async function's text, given `frame` = the page's frame module and `args`) in the page.
export function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.from(arguments).slice(0, -1);
     import("./frame.js")
       .then((frame) => (async (frame, args) => { ${body} })(frame, args))
       .then((value) => done({ value }), (error) => done({ error: String(error) }));`,
    ...args,
  ).then((answer) => {
    if ("error" in answer) throw new Error(answer.error);
    return answer.value;
  });
}

// Calls a command from the page as the page would, answering {ok, value}.
export function invokeFromPage(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.velmora.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (value) => done({ ok: false, value }));`,
    command,
    args,
  );
}
