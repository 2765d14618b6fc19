import { confirmAction, escapeHtml, onPageEntry, toast } from "./frame.js";
import { assetUrl, invoke } from "./shell.js";
import { failureText } from "./text.js";

// The last listing (records name, path, modified, size, thumb), newest first.
let screenshots = [];
let shownIndex = -1;
let thumbnailRun = 0;
// Number of the viewer's latest picture request: an answer for an older one is dropped.
let viewRun = 0;

const THUMBNAIL_WORKERS = 2;

// Stepping past either end of the list comes round to the other.
export function wrapIndex(index, count) {
  return ((index % count) + count) % count;
}

export function nameLine(name, index, count) {
  return `${name} · ${index + 1} из ${count}`;
}

// Asks `request(name)` for the missing thumbnails of `list` in list order, at most `workers` at a time and each
// once; `onThumbnail(index, path)` gets every answer that arrives while `current()` holds. A failure leaves that
// screenshot without a thumbnail. Once `current()` is false the workers stop and late answers are dropped.
export async function fillThumbnails(list, request, onThumbnail, current, workers = THUMBNAIL_WORKERS) {
  const queue = [];
  list.forEach((shot, index) => {
    if (!shot.thumb) queue.push(index);
  });
  const work = async () => {
    while (queue.length > 0 && current()) {
      const index = queue.shift();
      try {
        const path = await request(list[index].name);
        if (current()) onThumbnail(index, path);
      } catch {
        // The tile stays empty; the full picture can still be opened.
      }
    }
  };
  await Promise.all(Array.from({ length: workers }, work));
}

// The screen in device pixels: the backend fits the viewer's picture into twice that, so that a huge screenshot
// never reaches the web view at full size.
export function screenPixels(screenSize = screen, ratio = devicePixelRatio) {
  return { width: Math.round(screenSize.width * ratio), height: Math.round(screenSize.height * ratio) };
}

export function tileMarkup(shot, index, toUrl = assetUrl) {
  const source = shot.thumb ? ` src="${escapeHtml(toUrl(shot.thumb))}"` : "";
  return (
    `<button type="button" class="shot-tile" data-index="${index}" aria-label="${escapeHtml(shot.name)}">` +
    `<img class="shot-thumb" alt="" loading="lazy" decoding="async"${source}></button>`
  );
}

const element = (id) => document.getElementById(id);

function startThumbnails() {
  const run = ++thumbnailRun;
  const list = screenshots;
  fillThumbnails(
    list,
    (name) => invoke("screenshot_thumbnail", { name }),
    (index, path) => {
      list[index].thumb = path;
      const picture = element("shots-grid").querySelector(`[data-index="${index}"] img`);
      if (picture) picture.src = assetUrl(path);
    },
    () => run === thumbnailRun,
  );
}

function render() {
  element("shots-empty").hidden = screenshots.length > 0;
  element("shots-grid").innerHTML = screenshots.map((shot, index) => tileMarkup(shot, index)).join("");
  startThumbnails();
}

async function refresh() {
  try {
    screenshots = await invoke("list_screenshots");
  } catch (failure) {
    toast(failureText(failure));
    return false;
  }
  render();
  return true;
}

function showMessage(text) {
  const message = element("shot-message");
  message.textContent = text;
  message.hidden = false;
}

async function showPicture(shot) {
  const run = ++viewRun;
  element("shot-image").removeAttribute("src");
  element("shot-message").hidden = true;
  try {
    const path = await invoke("screenshot_view", { name: shot.name, ...screenPixels() });
    if (run === viewRun) element("shot-image").src = assetUrl(path);
  } catch (failure) {
    if (run === viewRun) showMessage(failureText(failure));
  }
}

function openShot(index) {
  const viewer = element("shot-viewer");
  shownIndex = wrapIndex(index, screenshots.length);
  const shot = screenshots[shownIndex];
  showPicture(shot);
  element("shot-name").textContent = nameLine(shot.name, shownIndex, screenshots.length);
  if (!viewer.open) viewer.showModal();
}

function closeViewer() {
  const viewer = element("shot-viewer");
  if (viewer.open) viewer.close();
}

async function deleteShown() {
  const shot = screenshots[shownIndex];
  if (!shot) return;
  const confirmed = await confirmAction({
    title: "Удалить скриншот?",
    text: `Файл ${shot.name} будет удалён без возможности восстановления.`,
    ok: "Удалить",
  });
  if (!confirmed) return;
  try {
    await invoke("delete_screenshot", { name: shot.name });
  } catch (failure) {
    toast(failureText(failure));
    return;
  }
  const previous = shownIndex;
  await refresh();
  if (screenshots.length > 0) openShot(Math.min(previous, screenshots.length - 1));
  else closeViewer();
}

async function openFolder() {
  try {
    await invoke("open_screenshots_folder");
  } catch (failure) {
    toast(failureText(failure));
  }
}

export function initScreenshots() {
  onPageEntry("screenshots", refresh);
  element("shots-open").addEventListener("click", openFolder);
  element("shots-grid").addEventListener("click", (event) => {
    const tile = event.target.closest(".shot-tile");
    if (tile) openShot(Number(tile.dataset.index));
  });
  element("shot-prev").addEventListener("click", () => openShot(shownIndex - 1));
  element("shot-next").addEventListener("click", () => openShot(shownIndex + 1));
  element("shot-close").addEventListener("click", closeViewer);
  element("shot-delete").addEventListener("click", deleteShown);
  element("shot-viewer").addEventListener("keydown", (event) => {
    if (element("ask").open) return;
    if (event.key === "ArrowLeft") openShot(shownIndex - 1);
    else if (event.key === "ArrowRight") openShot(shownIndex + 1);
    else return;
    event.preventDefault();
  });
  element("shot-image").addEventListener("error", () => {
    if (element("shot-image").hasAttribute("src")) showMessage("Не удалось показать скриншот");
  });
  element("shot-viewer").addEventListener("close", () => {
    shownIndex = -1;
    viewRun += 1;
    element("shot-image").removeAttribute("src");
    element("shot-message").hidden = true;
  });
}
