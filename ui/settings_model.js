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

// The notice after a support report: where the file is, its whole path, so it can be found without the folder
// opening.
export function supportReportText(answer) {
  return `Отчёт сохранён: ${String(answer?.path ?? "")}`;
}

// When the folder could not be opened, the path stays in view with the reason.
export function reportFolderFailureText(answer) {
  return `Не нашлось программы, которая открывает папки. Отчёт сохранён здесь: ${String(answer?.path ?? "")}`;
}
