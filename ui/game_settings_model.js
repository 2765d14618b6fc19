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

// The value a committed control sends: a boolean for a switch, a number for the others.
export function committedValue(control) {
  return control.type === "checkbox" ? control.checked : Number(control.value);
}
