// The launcher settings tab's decisions that need no DOM.

export function gamePathText(view) {
  return view?.game?.path || "Не выбрана";
}

export function restrictedServers(view) {
  return (view?.servers ?? []).filter((server) => server.restricted);
}

export function passwordHint(server) {
  return server.hasPassword ? "Сохранён на этом компьютере" : "Если сервер его требует";
}

export function passwordSavedText(password) {
  return password === "" ? "Пароль удалён" : "Пароль сохранён";
}

export function cacheClearedText(bytes) {
  return `Кеш очищен, освобождено ${Math.round((Number(bytes) || 0) / 1048576)} МБ`;
}

export function launchArgsPatch(text) {
  return { launchArgs: String(text).trim() };
}

// The toast after a support report: the file's name, as the folder that opens beside it shows it.
export function supportReportText(answer) {
  const name = String(answer?.path ?? "").split("/").pop();
  return `Отчёт сохранён: ${name}`;
}
