// The update button's rules, without the DOM.

export const UPDATE_CHECK_MS = 4 * 60 * 60 * 1000;

export const updateButtonText = (version) => `Обновить до ${version}`;

export const updateQuestion = (version) => ({
  title: "Вышло обновление лаунчера",
  text: `Версия ${version} уже скачана. Лаунчер установит её и перезапустится.`,
  ok: "Обновить",
  cancel: "Позже",
});

// Whether a check that found `version` opens the dialog: once per version, never over a running game, a running
// mod synchronisation or another open dialog (those wait for a later check).
export function shouldAsk({ version, offered, gameRunning, syncing, dialogOpen }) {
  return version !== offered && !gameRunning && !syncing && !dialogOpen;
}
