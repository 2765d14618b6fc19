import { showPage, toast } from "./frame.js";
import { invoke } from "./shell.js";
import { failureText } from "./text.js";

const frame = () => document.getElementById("map-frame");
const mapButton = () => document.getElementById("open-map");

function markMapCurrent() {
  for (const link of document.querySelectorAll(".nav .nav-link")) link.classList.remove("current");
  mapButton().classList.add("current");
}

// The embedded map when the site lets the launcher frame it; otherwise the separate map window.
export async function openMap() {
  if (!frame().getAttribute("src")) {
    let url = null;
    try {
      url = await invoke("map_embed_url");
    } catch {
      url = null;
    }
    if (typeof url !== "string" || url === "") {
      try {
        await invoke("open_map");
      } catch (failure) {
        toast(failureText(failure));
      }
      return;
    }
    frame().setAttribute("src", url);
  }
  showPage("map");
  markMapCurrent();
}

// Unloads the embedded map: the frame is replaced by a fresh empty copy. A site page left running in a hidden frame
// would keep its timers, its memory and its share of the launcher page's process. The next "Карта" asks the site
// again.
function unloadFrame() {
  const old = frame();
  if (!old.hasAttribute("src")) return;
  const fresh = old.cloneNode(false);
  fresh.removeAttribute("src");
  old.replaceWith(fresh);
}

// While the game runs the map goes too (it polls the site and holds video memory), and the home page is shown if the
// map was.
export function releaseMap() {
  unloadFrame();
  if (document.body.dataset.page === "map") showPage("home");
}

export function initMap() {
  mapButton().addEventListener("click", openMap);
  // Page switching marks only the data-target links; "Карта" is unmarked here when any other page is shown, and
  // the embedded map is left behind.
  new MutationObserver(() => {
    if (document.body.dataset.page === "map") return;
    mapButton().classList.remove("current");
    unloadFrame();
  }).observe(document.body, { attributes: true, attributeFilter: ["data-page"] });
}
