// The game settings tab's decisions that need no DOM: the search, the grouping and the value texts.

export function searchQuery(text) {
  return String(text ?? "").trim().toLowerCase();
}

// Catalog entries whose label holds the query, grouped by group in the order of each group's first entry.
export function groupedEntries(catalog, query) {
  const groups = new Map();
  for (const entry of catalog ?? []) {
    if (query && !String(entry.label).toLowerCase().includes(query)) continue;
    if (!groups.has(entry.group)) groups.set(entry.group, []);
    groups.get(entry.group).push(entry);
  }
  return [...groups].map(([name, entries]) => ({ name, entries }));
}

export function controlKind(entry) {
  if (entry.kind === "bool") return "switch";
  if (entry.options?.length) return "select";
  return "slider";
}

// The shown value: value × scale to the nearest hundredth (halves upward), no trailing zeros, then the unit.
export function valueText(entry, value) {
  const shown = Math.round(Number(value) * Number(entry.scale ?? 1) * 100) / 100;
  return `${shown}${entry.unit ?? ""}`;
}

// How much of the slider's track is filled, in percent.
export function sliderFill(entry, value) {
  const span = Number(entry.max) - Number(entry.min);
  if (!(span > 0)) return 0;
  const p = (Number(value) - Number(entry.min)) / span;
  return Math.min(100, Math.max(0, p * 100));
}

// Digits after the point a number is written with, so that steps such as 0.125 or 0.05 add without binary drift.
// The number is read to 15 significant digits, all a double holds faithfully: a held value that already carries
// drift (0.33999999999999997 for 0.34, as a file may store it) counts as the value it stands for, so the drift is
// not carried into the values stepped from it.
function decimals(number) {
  const [mantissa, exponent = "0"] = String(Number(Number(number).toPrecision(15))).split("e");
  const point = mantissa.indexOf(".");
  return Math.max(0, (point < 0 ? 0 : mantissa.length - point - 1) - Number(exponent));
}

function tidy(number, ...written) {
  return Number(number.toFixed(Math.min(20, Math.max(...written.map(decimals)))));
}

function clamp(entry, value) {
  return Math.min(Number(entry.max), Math.max(Number(entry.min), value));
}

const pageSteps = 10;

// A key moves the slider by its step from the value it holds, whatever grid that value is on, and stops at the
// range's ends; Page Up/Down move ten steps, Home and End go to the ends. Null for a key that moves nothing.
export function keyedValue(entry, value, key) {
  const step = Number(entry.step) > 0 ? Number(entry.step) : 1;
  const current = Number(value);
  const moves = {
    ArrowRight: step, ArrowUp: step, ArrowLeft: -step, ArrowDown: -step,
    PageUp: step * pageSteps, PageDown: -step * pageSteps,
  };
  if (key === "Home") return Number(entry.min);
  if (key === "End") return Number(entry.max);
  if (!(key in moves)) return null;
  return clamp(entry, tidy(current + moves[key], current, step, entry.min));
}

// Where a dragged thumb lands: the nearest value of the step grid that starts at the minimum, within the range, or
// the maximum where that lies off the grid (as the mouse sensitivity's 200 lies off 1, 6, …, 196) and is nearer:
// a drag reaches both ends of the track, as Home and End do.
export function draggedValue(entry, raw) {
  const min = Number(entry.min);
  const max = Number(entry.max);
  const step = Number(entry.step) > 0 ? Number(entry.step) : 1;
  const steps = Math.round((Number(raw) - min) / step);
  const snapped = clamp(entry, tidy(min + steps * step, step, min));
  const held = clamp(entry, Number(raw));
  return Math.abs(max - held) < Math.abs(snapped - held) ? max : snapped;
}

// The value a committed control sends: a boolean for a switch, the value a slider holds (data-value, which the
// range input itself may not be able to show), a number for a list.
export function committedValue(control) {
  if (control.type === "checkbox") return control.checked;
  if (control.type === "range") return Number(control.dataset.value);
  return Number(control.value);
}
