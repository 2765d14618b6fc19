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

// Sizes as a player reads them: tenths below 10 МБ, whole megabytes above, with the Russian decimal comma.
export function sizeText(bytes) {
  const mb = (Number(bytes) || 0) / MB;
  const shown = mb < 10 ? (Math.round(mb * 10) / 10).toString().replace(".", ",") : String(Math.round(mb));
  return `${shown} МБ`;
}

export function durationText(seconds) {
  const s = Math.max(0, Math.round(seconds));
  if (s < 60) return `${s} с`;
  const minutes = Math.floor(s / 60);
  if (minutes < 60) return s % 60 ? `${minutes} мин ${s % 60} с` : `${minutes} мин`;
  return `${Math.floor(minutes / 60)} ч ${minutes % 60} мин`;
}

// SPEED_WINDOW_MS is the smoothing's time constant: a burst or a pause moves the shown speed over a few seconds,
// not at once; the time left is shown only once the speed has had a second to settle.
export const SPEED_WINDOW_MS = 3000;
const SETTLE_MS = 1000;

// A smoothed speed over the progress events of one sync: feed it each event with its time.
export function createRateMeter(windowMs = SPEED_WINDOW_MS) {
  let last = null;
  let rate = null;
  let since = null;
  return {
    add(progress, nowMs) {
      if (progress?.phase !== "download") return;
      const done = Number(progress.done) || 0;
      if (last && nowMs > last.at && done >= last.done) {
        const instant = ((done - last.done) * 1000) / (nowMs - last.at);
        const weight = 1 - Math.exp(-(nowMs - last.at) / windowMs);
        rate = rate === null ? instant : rate + weight * (instant - rate);
      }
      since ??= nowMs;
      last = { at: nowMs, done };
    },
    // Bytes a second, or null before two events.
    rate: () => rate,
    settled: (nowMs) => rate !== null && since !== null && nowMs - since >= SETTLE_MS,
  };
}

// "мод 3 из 9 · 120 из 340 МБ · 5,2 МБ/с · ещё 42 с": the file's place, bytes of the whole sync, and, once known,
// the smoothed speed and the time left.
export function progressText(modSync, speed = null) {
  if (modSync?.cancelling) return "Останавливаем обновление";
  if (modSync?.phase !== "download") return "Проверяем моды сервера";
  const parts = [];
  if (modSync.count) parts.push(`мод ${modSync.index} из ${modSync.count}`);
  parts.push(`${sizeText(modSync.done).replace(" МБ", "")} из ${sizeText(modSync.total)}`);
  if (speed && speed > 0) {
    parts.push(`${sizeText(speed)}/с`);
    const left = (Number(modSync.total) - Number(modSync.done)) / speed;
    if (left > 0) parts.push(`ещё ${durationText(left)}`);
  }
  return parts.join(" · ");
}

export function gameTitle(view) {
  return view?.game?.version ? `Vintage Story ${view.game.version}` : "Vintage Story";
}

// The launch bar, first matching row wins. `action` is what the button does: "choose" the game folder, "launch",
// or nothing.
export function barContent(view, modSync) {
  const server = selectedServer(view);
  if (modSync) {
    return { state: "running", label: modSync.cancelling ? "Отменяем…" : "Отменить", enabled: !modSync.cancelling,
      infoLabel: modSync.file ? `Моды сервера: ${modSync.file}` : "Моды сервера",
      infoValue: progressText(modSync, modSync.speed), action: "cancel" };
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

// The notice after a successful synchronisation, or null when nothing changed: how many mods, and what it moved
// in how long.
export function syncToast(result, elapsedMs = 0) {
  const moved = Number(result?.bytes) > 0 ? ` · ${sizeText(result.bytes)} за ${durationText(elapsedMs / 1000)}` : "";
  if (result?.fallback) return `Сайт недоступен, моды сверены с Google Диском. Обновлено: ${result.updated}${moved}`;
  const changed = (Number(result?.updated) || 0) + (Number(result?.removed) || 0);
  return changed !== 0 ? `Моды обновлены: ${changed}${moved}` : null;
}

// A server known to be down is asked about before the game starts; "Отмена" has the focus.
export function offlineQuestion(statuses, server) {
  if (!server || statuses.get(server.id)?.online !== false) return null;
  return { title: "Сервер не в сети", text: "Сервер сейчас не в сети. Всё равно запустить?", ok: "Запустить" };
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
