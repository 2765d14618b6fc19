import { apply } from "./frame.js";
import { followPageLinks, showPage } from "./pages.js";
import { invoke } from "./shell.js";
import { initScreenshots } from "./screenshots.js";
import { createSparks } from "./sparks.js";
import { initTitleBar, showVersion } from "./titlebar.js";

// Periodic work of the page areas, each entry [run, period in ms]: run once at once, then on its period until the
// window closes. The first group starts with the page, the second once the first app view has been applied.
const refreshAtStart = [];
const refreshAfterState = [];
// Areas drawn from whatever is known before any answer has arrived.
const drawAtStart = [];

function repeat([run, period]) {
  run();
  setInterval(run, period);
}

async function start() {
  initTitleBar();
  initScreenshots();
  followPageLinks();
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
