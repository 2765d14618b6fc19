import { invoke } from "./shell.js";
import { showEmbers } from "./sparks.js";
import { failureText } from "./text.js";
import { createToast } from "./toast.js";

export { askAction, confirmAction } from "./dialog.js";
export { onPageEntry, showPage } from "./pages.js";
export { escapeHtml, formatDayMonth } from "./text.js";

// The last app view received, or null before the first one. The page keeps no other authoritative state.
export let app = null;

const redraws = [];

// Adds a redraw that `apply` runs, in the order added: the server switcher, the launch bar, the launcher settings.
export function onApply(redraw) {
  redraws.push(redraw);
}

export function apply(view) {
  app = view;
  showEmbers(view);
  for (const redraw of redraws) redraw(view);
}

let showToast = null;

export function toast(text, options) {
  showToast ??= createToast(document.getElementById("toast"));
  showToast(text, options);
}

// For commands answering the app view: applies it and answers true, or shows the failure and answers false.
// Never throws.
export async function call(command, args = {}) {
  try {
    apply(await invoke(command, args));
    return true;
  } catch (failure) {
    toast(failureText(failure));
    return false;
  }
}
