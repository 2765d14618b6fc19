import { call, confirmAction, escapeHtml, onApply, onPageEntry, toast } from "./frame.js";
import { reloadGameSettings } from "./game_settings.js";
import { invoke } from "./shell.js";
import { failureText } from "./text.js";
import {
  cacheClearedText, gamePathText, launchArgsPatch, passwordHint, passwordSavedText, restrictedServers,
  reportFolderFailureText,
  supportReportText,
} from "./settings_model.js";

// The settings page's shown tab; it survives page switches.
let currentTab = "launcher";

const element = (id) => document.getElementById(id);

function showTab(tab) {
  currentTab = tab;
  for (const chip of document.querySelectorAll("[data-settings-tab]")) {
    chip.setAttribute("aria-pressed", String(chip.dataset.settingsTab === tab));
  }
  element("settings-launcher").hidden = tab !== "launcher";
  element("settings-game").hidden = tab !== "game";
  if (tab === "game") reloadGameSettings();
}

function passwordRows(view) {
  return restrictedServers(view).map((server) => `
    <div class="settings-row" data-password-server="${escapeHtml(server.id)}">
      <label class="settings-row-text" for="settings-password-${escapeHtml(server.id)}">
        <span class="settings-row-label">Пароль: ${escapeHtml(server.name)}</span>
        <span class="settings-row-hint">${escapeHtml(passwordHint(server))}</span>
      </label>
      <div class="settings-row-control">
        <input type="password" class="text-input" id="settings-password-${escapeHtml(server.id)}"
          autocomplete="off" spellcheck="false">
        <button type="button" class="button button-ghost settings-password-save">Сохранить</button>
      </div>
    </div>`).join("");
}

function drawLauncherSettings(view) {
  element("settings-game-path").textContent = gamePathText(view);
  element("settings-embers").checked = Boolean(view.settings.embers);
  element("settings-minimize").checked = Boolean(view.settings.minimizeOnLaunch);
  // Typing is never overwritten by a view that arrives meanwhile.
  const args = element("settings-launch-args");
  if (document.activeElement !== args) args.value = view.settings.launchArgs ?? "";

  element("settings-servers-group").hidden = restrictedServers(view).length === 0;
  // A password being typed survives the redraw; the rows come back empty otherwise (passwords never return).
  const rows = element("settings-passwords");
  if (rows.contains(document.activeElement)) return;
  rows.innerHTML = passwordRows(view);
}

async function savePassword(button) {
  const row = button.closest("[data-password-server]");
  const password = row.querySelector("input").value;
  button.blur();
  if (await call("set_server_password", { id: row.dataset.passwordServer, password })) {
    toast(passwordSavedText(password));
  }
}

async function clearCache() {
  const confirmed = await confirmAction({
    title: "Очистить кеш игры и модов?",
    text: "Игра заново распакует моды, поэтому следующий запуск будет дольше.",
    ok: "Очистить",
  });
  if (!confirmed) return;
  try {
    toast(cacheClearedText(await invoke("clear_cache")));
  } catch (failure) {
    toast(failureText(failure));
  }
}

// Copies through the clipboard interface where the page may use it, else through a selected text field.
async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const field = document.createElement("textarea");
    field.value = text;
    field.setAttribute("readonly", "");
    field.style.position = "fixed";
    field.style.opacity = "0";
    document.body.append(field);
    field.select();
    const copied = document.execCommand("copy");
    field.remove();
    return copied;
  }
}

// The report's notice stays until dismissed, with its path, and offers the folder and the path itself.
function showReport(answer) {
  toast(supportReportText(answer), {
    actions: [
      { label: "Открыть папку", run: async (message) => {
        try {
          await invoke("open_support_report_folder");
        } catch {
          message.textContent = reportFolderFailureText(answer);
        }
      } },
      { label: "Скопировать путь", run: async (message) => {
        message.textContent = (await copyText(answer.path))
          ? `Путь скопирован: ${answer.path}` : `Путь не скопировался, выделите его: ${answer.path}`;
      } },
    ],
  });
}

async function makeSupportReport(button) {
  button.disabled = true;
  try {
    showReport(await invoke("make_support_report"));
  } catch (failure) {
    toast(failureText(failure));
  } finally {
    button.disabled = false;
  }
}

export function initSettings() {
  onApply(drawLauncherSettings);
  onPageEntry("settings", () => {
    if (currentTab === "game") reloadGameSettings();
  });
  for (const chip of document.querySelectorAll("[data-settings-tab]")) {
    chip.addEventListener("click", () => showTab(chip.dataset.settingsTab));
  }
  element("settings-choose-folder").addEventListener("click", () => call("choose_game_folder"));
  element("settings-launch-args").addEventListener("change", (event) => {
    call("update_settings", { patch: launchArgsPatch(event.target.value) });
  });
  element("settings-minimize").addEventListener("change", (event) => {
    call("update_settings", { patch: { minimizeOnLaunch: event.target.checked } });
  });
  element("settings-embers").addEventListener("change", (event) => {
    call("update_settings", { patch: { embers: event.target.checked } });
  });
  element("settings-passwords").addEventListener("click", (event) => {
    const button = event.target.closest(".settings-password-save");
    if (button) savePassword(button);
  });
  element("settings-open-logs").addEventListener("click", async () => {
    try {
      await invoke("open_logs_folder");
    } catch (failure) {
      toast(failureText(failure));
    }
  });
  element("settings-clear-cache").addEventListener("click", clearCache);
  element("settings-support-report").addEventListener("click", (event) => makeSupportReport(event.currentTarget));
}
