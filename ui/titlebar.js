import { appVersion, closeWindow, minimizeWindow, setDragRegions, toggleMaximizeWindow } from "./shell.js";

export async function showVersion() {
  try {
    document.getElementById("brand-version").textContent = `v ${await appVersion()}`;
  } catch {
    // Outside the launcher there is no version to show.
  }
}

// The bar, the brand and its empty part drag the window; its buttons do not. The shell decides on the press
// itself from these rectangles, so they are sent again whenever the bar's layout can have changed. The close button
// is named too: the shell closes the window itself when the page hangs.
export function reportDragRegions() {
  const bar = document.getElementById("titlebar");
  const controls = [...bar.querySelectorAll("button, a, input")].filter((e) => e.offsetParent !== null);
  setDragRegions([bar], controls, [document.getElementById("window-close")]).catch(() => {});
}

export function initTitleBar() {
  document.getElementById("window-minimize").addEventListener("click", () => minimizeWindow().catch(() => {}));
  document.getElementById("window-maximize").addEventListener("click", () => toggleMaximizeWindow().catch(() => {}));
  document.getElementById("window-close").addEventListener("click", () => closeWindow().catch(() => {}));
  const bar = document.getElementById("titlebar");
  new ResizeObserver(reportDragRegions).observe(bar);
  new MutationObserver(reportDragRegions).observe(bar, { subtree: true, childList: true, attributes: true });
  window.addEventListener("resize", reportDragRegions);
  reportDragRegions();
}
