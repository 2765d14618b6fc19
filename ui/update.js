import { app, confirmAction, toast } from "./frame.js";
import { invoke } from "./shell.js";
import { failureText } from "./text.js";
import { UPDATE_CHECK_MS, shouldAsk, updateButtonText, updateQuestion } from "./update_model.js";

export { UPDATE_CHECK_MS };

// Page state: the version whose dialog this window has shown.
let offered = null;
const syncChecks = [];

// Another area tells whether a mod synchronisation is running (the dock); the dialog then waits for a later check.
export function deferUpdateWhile(isSyncing) {
  syncChecks.push(isSyncing);
}

function button() {
  let element = document.getElementById("update-btn");
  if (!element) {
    element = document.createElement("button");
    element.type = "button";
    element.id = "update-btn";
    element.className = "update-btn";
    element.hidden = true;
    element.addEventListener("click", installUpdate);
    document.getElementById("brand-version").after(element);
  }
  return element;
}

export async function checkUpdate() {
  let version = null;
  try {
    version = await invoke("check_update");
  } catch {
    version = null;
  }
  if (typeof version !== "string" || version === "") return;
  const element = button();
  element.textContent = updateButtonText(version);
  element.hidden = false;

  const ask = shouldAsk({
    version,
    offered,
    gameRunning: Boolean(app?.runningServer),
    syncing: syncChecks.some((isSyncing) => isSyncing()),
    dialogOpen: Boolean(document.getElementById("ask")?.open),
  });
  if (!ask) return;
  offered = version;
  if (await confirmAction(updateQuestion(version))) await installUpdate();
}

export async function installUpdate() {
  const element = button();
  element.disabled = true;
  try {
    await invoke("install_update");
  } catch (failure) {
    toast(failureText(failure));
  }
  // After a successful install the launcher has restarted and this page is gone.
  element.disabled = false;
}
