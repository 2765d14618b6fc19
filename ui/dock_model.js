// What the server switcher and the launch bar show, decided from the app view, the latest ping and status
// results and the running mod synchronisation. No DOM here: the dock draws from these answers.

const MB = 1048576;

export function selectedServer(view) {
  return view?.servers?.find((server) => server.id === view.settings?.selectedServer) ?? null;
}

// The relay is used when the player chose it and the server has one.
export function usesRelay(view, server) {
  return Boolean(view?.settings?.useProxy && server?.proxyAddress);
}

// Every server's routes: always the direct one, and the relay when the server has one. Same server, same mods and
// settings; only the address differs.
export function routesOf(server) {
  const routes = [{ server, proxy: false, name: server.name, address: server.directAddress }];
  if (server.proxyAddress) {
    routes.push({ server, proxy: true, name: `${server.name}, прокси в России`, address: server.proxyAddress });
  }
  return routes;
}

// One option of the switcher's list: its name, what its detail line holds, and whether it is locked or selected.
export function menuOptions(view) {
  const selected = selectedServer(view);
  const relay = usesRelay(view, selected);
  const options = [];
  for (const server of view?.servers ?? []) {
    for (const route of routesOf(server)) {
      const locked = !server.access;
      options.push({
        id: server.id,
        proxy: route.proxy,
        name: route.name,
        locked,
        detail: locked ? "locked" : route.address ? "address" : "no-address",
        address: route.address ?? "",
        selected: selected?.id === server.id && route.proxy === relay,
      });
    }
  }
  return options;
}

export function selectedName(view) {
  const server = selectedServer(view);
  if (!server) return "";
  return usesRelay(view, server) ? `${server.name}, прокси` : server.name;
}

export function pingText(ms) {
  return ms === null || ms === undefined ? "нет ответа" : `${ms} мс`;
}

export function onlineText(status) {
  if (!status.online) return "не в сети";
  if (status.players === null || status.players === undefined) return "в сети";
  return `${status.players} из ${status.max} игроков`;
}

// A ping place shows its route's time once a ping of that server is known; nothing before.
export function pingPlace(pings, id, proxy) {
  const ping = pings.get(id);
  if (!ping) return "";
  return `· ${pingText(proxy ? ping.proxy : ping.direct)}`;
}

export function onlinePlace(statuses, id) {
  const status = statuses.get(id);
  return status ? ` · ${onlineText(status)}` : "";
}

export function megabytes(bytes) {
  return Math.round((Number(bytes) || 0) / MB);
}

export function progressText(modSync) {
  if (modSync?.phase !== "download") return "Проверяем моды сервера";
  return `${modSync.file}: ${megabytes(modSync.done)} из ${megabytes(modSync.total)} МБ`;
}

export function gameTitle(view) {
  return view?.game?.version ? `Vintage Story ${view.game.version}` : "Vintage Story";
}

// The launch bar, first matching row wins. `action` is what the button does: "choose" the game folder, "launch",
// or nothing.
export function barContent(view, modSync) {
  const server = selectedServer(view);
  if (modSync) {
    return { state: "running", label: "Обновление", enabled: false, infoLabel: "Моды сервера",
      infoValue: progressText(modSync), action: null };
  }
  if (view?.runningServer) {
    return { state: "running", label: "Игра запущена", enabled: false, infoLabel: "Сервер",
      infoValue: server?.name ?? "", action: null };
  }
  if (!view?.game?.path) {
    return { state: "idle", label: "Указать игру", enabled: true, infoLabel: "Vintage Story не найдена",
      infoValue: "Выберите папку, куда установлена игра", action: "choose" };
  }
  if (!server?.address) {
    return { state: "unavailable", label: "Играть", enabled: false, infoLabel: gameTitle(view),
      infoValue: "Адрес этого сервера пока не задан", action: null };
  }
  return { state: "idle", label: "Играть", enabled: true, infoLabel: gameTitle(view), infoValue: view.game.path,
    action: "launch" };
}

// The notice after a successful synchronisation, or null when nothing changed.
export function syncToast(result) {
  if (result?.fallback) return `Сайт недоступен, моды сверены с Google Диском. Обновлено: ${result.updated}`;
  const changed = (Number(result?.updated) || 0) + (Number(result?.removed) || 0);
  return changed !== 0 ? `Моды обновлены: ${changed}` : null;
}

// The question after a failed synchronisation: start with the mods already on disk or not.
export function syncFailureQuestion(failure, text) {
  if (failure?.code === "mods_password") {
    return { title: "Нужен пароль сервера", ok: "Запустить так",
      text: `${text}. Укажите его в настройках лаунчера: он нужен и для скачивания модов. Можно запустить игру с уже скачанными модами, но сервер может не пустить.` };
  }
  return { title: "Не удалось обновить моды", ok: "Запустить так",
    text: `${text}. Можно запустить игру с уже скачанными модами, но сервер может не пустить или игра поведёт себя странно.` };
}

// Ping and status are refreshed only when nothing of that kind is in flight, the window is shown and no game runs.
export function shouldRefresh({ busy, hidden, view }) {
  return !busy && !hidden && !view?.runningServer;
}

// Where a key moves the focus in the server list of `count` options from `index`: the arrows one step, stopping at
// the ends, Home and End to the ends; null for every other key.
export function listKeyTarget(key, index, count) {
  if (count === 0) return null;
  const last = count - 1;
  switch (key) {
    case "ArrowDown": return Math.min(index + 1, last);
    case "ArrowUp": return index < 0 ? last : Math.max(index - 1, 0);
    case "Home": return 0;
    case "End": return last;
    default: return null;
  }
}
