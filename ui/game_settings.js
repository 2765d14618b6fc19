import { escapeHtml, toast } from "./frame.js";
import {
  committedValue, controlKind, draggedValue, groupedEntries, keyedValue, searchQuery, sliderFill, valueText,
} from "./game_settings_model.js";
import { invoke } from "./shell.js";
import { failureText } from "./text.js";

// The last answer of get_client_settings: catalog, values, locked.
let gameSettings = null;

const element = (id) => document.getElementById(id);

function optionId(option) {
  return Array.isArray(option) ? option[0] : option.id;
}

function optionLabel(option) {
  return Array.isArray(option) ? option[1] : option.label;
}

function controlHtml(entry, value, locked) {
  const key = escapeHtml(entry.key);
  const label = escapeHtml(entry.label);
  const disabled = locked ? " disabled" : "";
  switch (controlKind(entry)) {
    case "switch":
      return `<label class="switch"><input type="checkbox" data-game-setting="${key}" aria-label="${label}"` +
        `${value === true ? " checked" : ""}${disabled}><span class="switch-track"></span></label>`;
    case "select":
      return `<select class="select-input" data-game-setting="${key}" aria-label="${label}"${disabled}>` +
        entry.options.map((option) => {
          const id = optionId(option);
          return `<option value="${escapeHtml(id)}"${Number(id) === Number(value) ? " selected" : ""}>` +
            `${escapeHtml(optionLabel(option))}</option>`;
        }).join("") + "</select>";
    default:
      // step="any": a range input snaps its value to the grid of min + n × step, which would show (and then store)
      // 101 for a stored 100. The value it holds is data-value; keys and drags move it here (initGameSettings).
      return `<div class="slider-control"><input type="range" class="slider" data-game-setting="${key}" aria-label="${label}"` +
        ` min="${escapeHtml(entry.min)}" max="${escapeHtml(entry.max)}" step="any"` +
        ` value="${escapeHtml(value)}" data-value="${escapeHtml(value)}"` +
        ` aria-valuetext="${escapeHtml(valueText(entry, value))}"${disabled}>` +
        `<span class="slider-value">${escapeHtml(valueText(entry, value))}</span></div>`;
  }
}

function entryOf(key) {
  return gameSettings.catalog.find((entry) => entry.key === key);
}

function paintSlider(slider) {
  slider.style.setProperty("--fill", `${sliderFill(entryOf(slider.dataset.gameSetting), slider.dataset.value)}%`);
}

function showSliderValue(slider, value) {
  const entry = entryOf(slider.dataset.gameSetting);
  slider.dataset.value = String(value);
  if (Number(slider.value) !== value) slider.value = String(value);
  const text = valueText(entry, value);
  slider.nextElementSibling.textContent = text;
  slider.setAttribute("aria-valuetext", text);
  paintSlider(slider);
}

export function renderGameSettings() {
  if (!gameSettings) return;
  const { catalog, values, locked } = gameSettings;
  element("game-settings-note").hidden = !locked;
  const groups = groupedEntries(catalog, searchQuery(element("game-settings-search").value));
  const list = element("game-settings-list");
  if (groups.length === 0) {
    list.innerHTML = `<p class="game-settings-empty">Ничего не найдено.</p>`;
    return;
  }
  list.innerHTML = groups.map((group) => `
    <section class="settings-group">
      <h2 class="settings-group-title">${escapeHtml(group.name)}</h2>
      ${group.entries.map((entry) => `
        <div class="settings-row">
          <div class="settings-row-text">
            <span class="settings-row-label">${escapeHtml(entry.label)}</span>
            ${entry.hint ? `<span class="settings-row-hint">${escapeHtml(entry.hint)}</span>` : ""}
          </div>
          <div class="settings-row-control">${controlHtml(entry, values?.[entry.key], locked)}</div>
        </div>`).join("")}
    </section>`).join("");
  for (const slider of list.querySelectorAll("input[type=range]")) paintSlider(slider);
}

export async function reloadGameSettings() {
  try {
    gameSettings = await invoke("get_client_settings");
    renderGameSettings();
  } catch (failure) {
    toast(failureText(failure));
  }
}

// Changes are sent one after another, in the order the player made them: the backend runs commands side by side,
// so two in flight at once could be stored in either order.
let saving = Promise.resolve();

function commit(control) {
  const key = control.dataset.gameSetting;
  const value = committedValue(control);
  const both = element("game-settings-both").checked;
  saving = saving.then(() => save(key, value, both));
}

async function save(key, value, both) {
  try {
    await invoke("set_client_setting", { key, value, both });
    gameSettings.values[key] = value;
  } catch (failure) {
    toast(failureText(failure));
    reloadGameSettings();
  }
}

export function initGameSettings() {
  const list = element("game-settings-list");
  element("game-settings-search").addEventListener("input", renderGameSettings);
  // A dragged slider lands on its step grid and shows its value and fill at once; the value is sent when it is let go.
  list.addEventListener("input", (event) => {
    const slider = event.target;
    if (slider.type !== "range") return;
    showSliderValue(slider, draggedValue(entryOf(slider.dataset.gameSetting), slider.value));
  });
  // Keys step from the value the slider holds, on or off the grid, and each step is sent at once.
  list.addEventListener("keydown", (event) => {
    const slider = event.target;
    if (slider.type !== "range" || slider.disabled || event.altKey || event.ctrlKey || event.metaKey) return;
    const held = Number(slider.dataset.value);
    const next = keyedValue(entryOf(slider.dataset.gameSetting), held, event.key);
    if (next === null) return;
    event.preventDefault();
    if (next === held) return;
    showSliderValue(slider, next);
    commit(slider);
  });
  list.addEventListener("change", (event) => {
    if (event.target.dataset.gameSetting) commit(event.target);
  });
}
