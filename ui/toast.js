export const TOAST_MS = 3200;

// A notice above the launch bar. A plain text hides TOAST_MS after the latest call; a new text replaces the old one
// and restarts the time. A notice with actions stays until its close button (or a later notice) dismisses it; each
// action gets the notice's text element, to say how it went.
export function createToast(element, timers = globalThis) {
  let hideTimer = null;
  const hide = () => element.classList.remove("visible", "sticky");
  return (text, { actions = null } = {}) => {
    timers.clearTimeout(hideTimer);
    element.textContent = text;
    element.classList.add("visible");
    if (!actions) {
      element.classList.remove("sticky");
      hideTimer = timers.setTimeout(hide, TOAST_MS);
      return;
    }
    const page = element.ownerDocument;
    const message = page.createElement("span");
    message.className = "toast-text";
    message.textContent = text;
    const row = page.createElement("span");
    row.className = "toast-actions";
    for (const { label, run } of actions) {
      const button = page.createElement("button");
      button.type = "button";
      button.className = "button button-ghost toast-action";
      button.textContent = label;
      button.addEventListener("click", () => run(message));
      row.append(button);
    }
    const close = page.createElement("button");
    close.type = "button";
    close.className = "toast-close";
    close.setAttribute("aria-label", "Закрыть");
    close.textContent = "×";
    close.addEventListener("click", hide);
    element.replaceChildren(message, row, close);
    element.classList.add("sticky");
  };
}
