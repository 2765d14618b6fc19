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
  const nav = document.getElementById("nav");
  // The navigation counts as one control: a link scrolled out of its box must not take the brand's drag area.
  const controls = [nav, ...bar.querySelectorAll("button, a, input")]
    .filter((e) => e.offsetParent !== null && (e === nav || !nav.contains(e)));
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
  // A narrow window scrolls the navigation sideways: the wheel scrolls it too, and its buttons move with it.
  const nav = document.getElementById("nav");
  nav.addEventListener("scroll", reportDragRegions, { passive: true });
  nav.addEventListener("wheel", (event) => {
    if (nav.scrollWidth <= nav.clientWidth || event.deltaX !== 0) return;
    nav.scrollLeft += event.deltaY;
    event.preventDefault();
  }, { passive: false });
  reportDragRegions();
}
