const ENTITIES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };

// Every text from the backend or the site that goes into markup passes through this.
export function escapeHtml(text) {
  return String(text ?? "").replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

const DAY_MONTH = new Intl.DateTimeFormat("ru-RU", { day: "numeric", month: "long" });

// "5 марта": the day number and the month's name, no year.
export function formatDayMonth(date) {
  return DAY_MONTH.format(date instanceof Date ? date : new Date(date));
}

// What the player reads for a failed command: its message, or the failure itself as text.
export function failureText(failure) {
  if (failure && typeof failure === "object" && typeof failure.message === "string") return failure.message;
  return String(failure);
}
