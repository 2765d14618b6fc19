export const TOAST_MS = 3200;

// A notice that hides TOAST_MS after the latest call; a new text replaces the old one and restarts the time.
export function createToast(element, timers = globalThis) {
  let hideTimer = null;
  return (text) => {
    element.textContent = text;
    element.classList.add("visible");
    timers.clearTimeout(hideTimer);
    hideTimer = timers.setTimeout(() => element.classList.remove("visible"), TOAST_MS);
  };
}
