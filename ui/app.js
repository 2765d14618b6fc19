import { installArticleLinks } from "./article-links.js";
import { drawCosmetics } from "./cosmetics.js";
import { PING_PERIOD_MS, STATUS_PERIOD_MS, initDock, onGameLaunched, refreshPing, refreshStatus } from "./dock.js";
import { apply } from "./frame.js";
import { initGameSettings } from "./game_settings.js";
import { initMap, releaseMap } from "./map.js";
import { NEWS_REFRESH_MS, initNews, refreshNews } from "./news.js";
import { followPageLinks, onPageEntry, showPage } from "./pages.js";
import { initModsPage } from "./mods.js";
import { invoke } from "./shell.js";
import { initRules } from "./rules.js";
import { initScreenshots } from "./screenshots.js";
import { initSettings } from "./settings.js";
import { createSparks } from "./sparks.js";
import { initTitleBar, showVersion } from "./titlebar.js";
import { UPDATE_CHECK_MS, checkUpdate } from "./update.js";
import { initWiki } from "./wiki.js";

// Periodic work of the page areas, each entry [run, period in ms]: run once at once, then on its period until the
// window closes. The first group starts with the page, the second once the first app view has been applied.
const refreshAtStart = [[refreshNews, NEWS_REFRESH_MS]];
const refreshAfterState = [
  [refreshPing, PING_PERIOD_MS],
  [refreshStatus, STATUS_PERIOD_MS],
  [checkUpdate, UPDATE_CHECK_MS],
];
// Areas drawn from whatever is known before any answer has arrived.
const drawAtStart = [initNews, initWiki, initRules, initMap, installArticleLinks];

function repeat([run, period]) {
  run();
  setInterval(run, period);
}

async function start() {
  initTitleBar();
  // In the order `apply` redraws them: the switcher and the launch bar, then the launcher settings.
  initDock();
  // A started game takes the embedded map's memory back.
  onGameLaunched(releaseMap);
  initSettings();
  initGameSettings();
  initScreenshots();
  followPageLinks();
  initModsPage();
  onPageEntry("cosmetics", drawCosmetics);
  showPage("home");

  showVersion();
  createSparks(document.getElementById("sparks"));
  refreshAtStart.forEach(repeat);
  drawAtStart.forEach((draw) => draw());

  // Not through `call`: without a first view there is nothing to draw and no timer to start.
  const view = await invoke("get_state");
  apply(view);
  refreshAfterState.forEach(repeat);
}

start();
