import { app, apply, askAction, call, escapeHtml, onApply, toast } from "./frame.js";
import { invoke, listen } from "./shell.js";
import { failureText } from "./text.js";
import {
  barContent, createRateMeter, listKeyTarget, menuOptions, offlineQuestion, onlinePlace, pingPlace, selectedName,
  selectedServer, shouldRefresh, syncFailureQuestion, syncToast, usesRelay,
} from "./dock_model.js";
import { deferUpdateWhile } from "./update.js";

export const PING_PERIOD_MS = 30_000;
export const STATUS_PERIOD_MS = 5 * 60_000;

const PADLOCK = `<svg class="server-lock" viewBox="0 0 12 12" aria-hidden="true"><rect x="2.5" y="5.5" width="7" height="5" rx="1"/><path d="M4 5.5V4a2 2 0 0 1 4 0v1.5"/></svg>`;
const CHEVRON = `<svg class="server-chevron" viewBox="0 0 12 12" aria-hidden="true"><path d="M3 7.5l3-3 3 3"/></svg>`;

// Page state of the dock: the running synchronisation's latest progress, and the latest ping and status results.
let modSync = null;
const pings = new Map();
const statuses = new Map();
let pingBusy = false;
let statusBusy = false;
const launchedActions = [];

// Another page area's work after a successful launch (the embedded map lets go of its frame).
export function onGameLaunched(action) {
  launchedActions.push(action);
}

const element = (id) => document.getElementById(id);

function buildDock() {
  element("dock").innerHTML = `
    <div class="switcher" id="switcher">
      <button type="button" class="server-toggle" id="server-toggle" aria-haspopup="listbox" aria-expanded="false"
        aria-controls="server-menu">
        <span class="server-label">Сервер <span class="ping-place" id="server-ping"></span><span class="online-place" id="server-online"></span></span>
        <span class="server-current"><span class="server-name" id="server-name"></span>${CHEVRON}</span>
      </button>
      <div class="server-menu" id="server-menu" role="listbox" aria-label="Сервер" hidden></div>
    </div>
    <div class="dock-info">
      <span class="dock-info-label" id="dock-info-label"></span>
      <span class="dock-info-value" id="dock-info-value"></span>
    </div>
    <button type="button" class="launch-button" id="launch-button" data-state="idle" disabled>Играть</button>`;
}

function menuOpen() {
  return !element("server-menu").hidden;
}

function setMenuOpen(open) {
  element("server-menu").hidden = !open;
  element("server-toggle").setAttribute("aria-expanded", String(open));
}

const menuOptionElements = () => [...element("server-menu").querySelectorAll(".server-option")];

// The list opens with the focus on the route in use, so the arrows start from there.
function openMenu() {
  setMenuOpen(true);
  const options = menuOptionElements();
  (options.find((option) => option.classList.contains("selected")) ?? options[0])?.focus();
}

function closeMenu() {
  setMenuOpen(false);
  element("server-toggle").focus();
}

// A list box: the arrows, Home and End move between the options, Enter and Space choose, and Tab closes it and goes
// on from the button (Escape, anywhere, closes it back to the button).
function menuKeydown(event) {
  const options = menuOptionElements();
  const index = options.indexOf(document.activeElement);
  const target = listKeyTarget(event.key, index, options.length);
  if (target !== null) {
    event.preventDefault();
    options[target].focus();
  } else if ((event.key === "Enter" || event.key === " ") && index >= 0) {
    event.preventDefault();
    chooseOption(options[index]);
  } else if (event.key === "Tab") {
    closeMenu();
  }
}

function drawSwitcher() {
  const view = app;
  const server = selectedServer(view);
  element("server-name").textContent = selectedName(view);
  const busy = Boolean(view?.runningServer) || modSync !== null;
  element("server-toggle").disabled = busy;
  if (view?.runningServer) setMenuOpen(false);

  // A redraw while the list is open keeps the focus on the same option.
  const focused = menuOptionElements().indexOf(document.activeElement);
  element("server-menu").innerHTML = menuOptions(view).map((option) => {
    let detail;
    if (option.detail === "locked") detail = `${PADLOCK} Нет доступа`;
    else if (option.detail === "no-address") detail = "Адрес не задан";
    else {
      detail = `${escapeHtml(option.address)} <span class="ping-place" data-ping-server="${escapeHtml(option.id)}" ` +
        `data-ping-proxy="${option.proxy}"></span><span class="online-place" data-online-server="${escapeHtml(option.id)}"></span>`;
    }
    return `<button type="button" class="server-option${option.locked ? " locked" : ""}${option.selected ? " selected" : ""}"
        role="option" tabindex="-1" aria-selected="${option.selected}" aria-disabled="${option.locked}"
        data-server="${escapeHtml(option.id)}" data-proxy="${option.proxy}">
        <span class="server-option-name">${escapeHtml(option.name)}</span>
        <span class="server-option-detail">${detail}</span>
      </button>`;
  }).join("");
  if (focused >= 0 && menuOpen()) menuOptionElements()[focused]?.focus();

  const label = element("server-ping");
  label.dataset.pingServer = server?.id ?? "";
  label.dataset.pingProxy = String(usesRelay(view, server));
  element("server-online").dataset.onlineServer = server?.id ?? "";
  fillPlaces();
}

function fillPlaces() {
  for (const place of document.querySelectorAll("#dock [data-ping-server]")) {
    place.textContent = place.dataset.pingServer ? pingPlace(pings, place.dataset.pingServer, place.dataset.pingProxy === "true") : "";
  }
  for (const place of document.querySelectorAll("#dock [data-online-server]")) {
    place.textContent = place.dataset.onlineServer ? onlinePlace(statuses, place.dataset.onlineServer) : "";
  }
}

function drawBar() {
  const bar = barContent(app, modSync);
  const button = element("launch-button");
  button.dataset.state = bar.state;
  button.textContent = bar.label;
  button.disabled = !bar.enabled;
  element("dock-info-label").textContent = bar.infoLabel;
  const value = element("dock-info-value");
  value.textContent = bar.infoValue;
  value.title = bar.infoValue;
}

function redraw() {
  drawSwitcher();
  drawBar();
}

async function chooseOption(option) {
  if (option.classList.contains("locked")) {
    toast("Этот сервер доступен только тестерам");
    return;
  }
  closeMenu();
  if (option.classList.contains("selected")) return;
  await call("select_server", { id: option.dataset.server, proxy: option.dataset.proxy === "true" });
}

// A server known to be down is asked about first; then the mods are synchronised and the game starts.
async function startLaunch() {
  const question = offlineQuestion(statuses, selectedServer(app));
  if (question && (await askAction(question)) !== "ok") return;
  return launchSequence();
}

// Synchronises the server's mods, then starts the game; a failed synchronisation leaves the choice to the player,
// a cancelled one just ends.
async function launchSequence() {
  const meter = createRateMeter();
  const started = performance.now();
  modSync = { phase: "check", meter, started };
  redraw();
  let result;
  let failure = null;
  try {
    result = await invoke("sync_mods");
  } catch (error) {
    failure = error;
  }
  modSync = null;
  redraw();
  if (failure?.code === "mods_cancelled") {
    toast("Обновление модов отменено, игра не запущена");
    element("launch-button").focus();
    return;
  }
  if (failure === null) {
    const notice = syncToast(result, performance.now() - started);
    if (notice) toast(notice);
  } else if ((await askAction(syncFailureQuestion(failure, failureText(failure)))) !== "ok") {
    return;
  }

  try {
    const view = await invoke("launch");
    apply(view);
    for (const action of launchedActions) action();
    return;
  } catch (error) {
    if (error?.code !== "game_running") {
      toast(failureText(error));
      return;
    }
  }
  const answer = await askAction({
    title: "Игра уже открыта",
    text: "Закройте Vintage Story и попробуйте снова. Иначе подключение уйдёт в открытую игру, с её модами и настройками. Если закрыть игру принудительно, несохранённое в ней пропадёт.",
    ok: "Попробовать снова",
    extra: "Закрыть принудительно",
  });
  if (answer === "extra") {
    try {
      await invoke("force_close_game");
    } catch (error) {
      toast(failureText(error));
      return;
    }
    return launchSequence();
  }
  if (answer === "ok") return launchSequence();
}

async function cancelSync() {
  // The second click of a double click on "Играть" is not a wish to stop.
  if (modSync === null || modSync.cancelling || performance.now() - modSync.started < 600) return;
  modSync = { ...modSync, cancelling: true };
  drawBar();
  try {
    await invoke("cancel_sync_mods");
  } catch (error) {
    toast(failureText(error));
  }
}

export async function refreshPing() {
  if (!shouldRefresh({ busy: pingBusy, hidden: document.hidden, view: app })) return;
  pingBusy = true;
  try {
    const list = await invoke("ping_servers");
    pings.clear();
    for (const record of list) pings.set(record.id, record);
    fillPlaces();
  } catch {
    // Kept silently; the next refresh tries again.
  } finally {
    pingBusy = false;
  }
}

export async function refreshStatus() {
  if (!shouldRefresh({ busy: statusBusy, hidden: document.hidden, view: app })) return;
  statusBusy = true;
  try {
    const list = await invoke("server_status");
    statuses.clear();
    for (const record of list) statuses.set(record.id, record);
    fillPlaces();
  } catch {
    // Kept silently; the next refresh tries again.
  } finally {
    statusBusy = false;
  }
}

async function gameExited(payload) {
  try {
    apply(await invoke("get_state"));
  } catch {
    // The bar stays as it is until the next view.
  }
  if (payload?.success === false) {
    await askAction({ title: "Игра завершилась с ошибкой", text: `Подробности в журнале: ${payload.logPath}`,
      ok: "Понятно", cancel: false });
  }
}

export function initDock() {
  buildDock();
  // The update question waits while the server's mods are being brought into step.
  deferUpdateWhile(() => modSync !== null);
  onApply(drawSwitcher);
  onApply(drawBar);

  const toggle = element("server-toggle");
  toggle.addEventListener("click", () => (menuOpen() ? setMenuOpen(false) : openMenu()));
  toggle.addEventListener("keydown", (event) => {
    if ((event.key === "ArrowDown" || event.key === "ArrowUp") && !menuOpen()) {
      event.preventDefault();
      openMenu();
    }
  });
  const menu = element("server-menu");
  menu.addEventListener("click", (event) => {
    const option = event.target.closest(".server-option");
    if (option) chooseOption(option);
  });
  menu.addEventListener("keydown", menuKeydown);
  document.addEventListener("click", (event) => {
    if (menuOpen() && !element("switcher").contains(event.target)) setMenuOpen(false);
  });
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && menuOpen()) closeMenu();
  });

  element("launch-button").addEventListener("click", () => {
    const bar = barContent(app, modSync);
    if (bar.action === "choose") call("choose_game_folder");
    else if (bar.action === "launch") startLaunch();
    else if (bar.action === "cancel") cancelSync();
  });

  listen("mods-progress", (payload) => {
    if (modSync === null) return;
    const { meter, cancelling, started } = modSync;
    const now = performance.now();
    meter.add(payload, now);
    modSync = { ...payload, meter, cancelling, started, speed: meter.settled(now) ? meter.rate() : null };
    drawBar();
  });
  listen("game-exited", gameExited);
}
