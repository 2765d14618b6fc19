import { confirmAction, escapeHtml, onPageEntry, toast } from "./frame.js";
import { invoke } from "./shell.js";
import { failureText } from "./text.js";

// The game's public mod catalog (the same address as the deployment's modCatalogUrl).
export const MOD_CATALOG_URL = "https://mods.vintagestory.at/";

const NO_INFO = "Не удалось прочитать описание мода";
const IN_SERVER_BUILD = "Этот мод уже есть в сборке сервера, там игра возьмёт версию сервера.";

// The hint line under a mod's name: version and file name, empty parts left out.
export function modHint(mod) {
  if (!mod.info) return NO_INFO;
  return [mod.info.version, mod.file].filter((part) => part).join(" · ");
}

export function userModRowsHtml(mods, scopes) {
  return mods
    .map((mod) => {
      const options = scopes
        .map(([id, label]) => {
          const selected = id === mod.scope ? " selected" : "";
          return `<option value="${escapeHtml(id)}"${selected}>${escapeHtml(label)}</option>`;
        })
        .join("");
      const warning = mod.inServerBuild ? `<p class="settings-row-hint mods-warning">${escapeHtml(IN_SERVER_BUILD)}</p>` : "";
      return `<div class="settings-row mods-row" data-file="${escapeHtml(mod.file)}" data-scope="${escapeHtml(mod.scope)}">
  <div class="settings-row-text">
    <p class="settings-row-label">${escapeHtml(mod.info ? mod.info.name : mod.file)}</p>
    <p class="settings-row-hint">${escapeHtml(modHint(mod))}</p>
    ${warning}
  </div>
  <div class="settings-row-controls">
    <select class="mods-scope" aria-label="Где подключать">${options}</select>
    <button class="button button-danger mods-remove" type="button">Удалить</button>
  </div>
</div>`;
    })
    .join("");
}

export function optionalModsHtml(optional) {
  return optional
    .map((mod) => {
      const steps = mod.steps.map((step) => `<li>${escapeHtml(step)}</li>`).join("");
      const install = mod.installed
        ? `<button class="button button-primary mods-install" type="button" data-id="${escapeHtml(mod.id)}" disabled>Установлен</button>`
        : `<button class="button button-primary mods-install" type="button" data-id="${escapeHtml(mod.id)}">Установить</button>`;
      return `<div class="settings-row optional-mod">
  <div class="settings-row-text">
    <p class="settings-row-label">${escapeHtml(mod.name)}</p>
    <p class="settings-row-hint">${escapeHtml(mod.description)}</p>
    <ol class="optional-mod-steps">${steps}</ol>
  </div>
  <div class="settings-row-controls">
    <button class="button button-ghost mods-logs" type="button">Открыть папку логов</button>
    ${install}
  </div>
</div>`;
    })
    .join("");
}

export function renderOptionalMods(optional) {
  document.getElementById("optional-mods").innerHTML = optionalModsHtml(optional);
}

export function renderUserMods({ mods, scopes, optional }) {
  renderOptionalMods(optional);
  const list = document.getElementById("mods-list");
  document.getElementById("mods-empty").hidden = mods.length > 0;
  list.hidden = mods.length === 0;
  list.innerHTML = userModRowsHtml(mods, scopes);
}

// One routine for every mod command: redraw from the answer, or tell the failure and reload the real state.
export async function userModsAction(command, args = {}) {
  try {
    renderUserMods(await invoke(command, args));
  } catch (failure) {
    toast(failureText(failure));
    if (command !== "list_user_mods") await refreshUserMods();
  }
}

export function refreshUserMods() {
  return userModsAction("list_user_mods");
}

async function invokeOrToast(command, args) {
  try {
    await invoke(command, args);
  } catch (failure) {
    toast(failureText(failure));
  }
}

export function initModsPage() {
  onPageEntry("mods", refreshUserMods);
  document.getElementById("mods-add").addEventListener("click", () => userModsAction("add_user_mod"));
  document.getElementById("mods-catalog").addEventListener("click", () => invokeOrToast("open_url", { url: MOD_CATALOG_URL }));

  document.getElementById("optional-mods").addEventListener("click", (event) => {
    const install = event.target.closest(".mods-install");
    if (install && !install.disabled) userModsAction("install_optional_mod", { id: install.dataset.id });
    if (event.target.closest(".mods-logs")) invokeOrToast("open_logs_folder", {});
  });

  const list = document.getElementById("mods-list");
  list.addEventListener("change", (event) => {
    const select = event.target.closest(".mods-scope");
    if (!select) return;
    const row = select.closest(".mods-row");
    userModsAction("move_user_mod", { file: row.dataset.file, from: row.dataset.scope, to: select.value });
  });
  list.addEventListener("click", async (event) => {
    if (!event.target.closest(".mods-remove")) return;
    const row = event.target.closest(".mods-row");
    const { file, scope } = row.dataset;
    const confirmed = await confirmAction({ title: "Удалить мод?", text: `Файл ${file} будет удалён.`, ok: "Удалить" });
    if (confirmed) userModsAction("remove_user_mod", { file, scope });
  });
}
