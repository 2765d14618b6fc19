import { CATEGORIES, COSMETICS, RARITIES } from "./data.js";
import { escapeHtml } from "./text.js";

const ART = "assets/cosmetics";
const ALL = "all";
const byRussianName = new Intl.Collator("ru").compare;

const state = { filter: ALL, selected: COSMETICS[0].id };

// The cards of one filter: rarest first, then by name as a Russian reader sorts.
export function sortedCosmetics(filter) {
  return COSMETICS.filter((item) => filter === ALL || item.category === filter).sort(
    (a, b) => RARITIES[b.rarity].order - RARITIES[a.rarity].order || byRussianName(a.name, b.name),
  );
}

export function categoryLabel(key) {
  return CATEGORIES.find((category) => category.key === key)?.label ?? "";
}

function chipsHtml() {
  const chips = [{ key: ALL, label: "Все" }, ...CATEGORIES];
  return chips
    .map(({ key, label }) => `<button type="button" class="shop-chip" data-filter="${escapeHtml(key)}"
      aria-pressed="${key === state.filter}">${escapeHtml(label)}</button>`)
    .join("");
}

function cardHtml(item) {
  const id = escapeHtml(item.id);
  return `<button type="button" class="shop-card" data-id="${id}" data-rarity="${escapeHtml(item.rarity)}"
      aria-pressed="${item.id === state.selected}">
    <span class="shop-art">
      <img class="shop-poster" src="${ART}/posters/${id}.png" alt="" width="280" height="233" loading="lazy">
      <img class="shop-animation" src="${ART}/${id}.gif" alt="" width="280" height="233" loading="lazy">
    </span>
    <span class="shop-name">${escapeHtml(item.name)}</span>
    <span class="shop-rarity">${escapeHtml(RARITIES[item.rarity].name)}</span>
  </button>`;
}

function detailHtml(item) {
  const id = escapeHtml(item.id);
  return `<div class="shop-detail-art">
      <img class="shop-poster" src="${ART}/posters/${id}.png" alt="" width="280" height="233">
      <img class="shop-animation" src="${ART}/${id}.gif" alt="${escapeHtml(item.name)}" width="280" height="233">
    </div>
    <p class="shop-detail-rarity">${escapeHtml(RARITIES[item.rarity].name)} спутник</p>
    <h2 class="shop-detail-name">${escapeHtml(item.name)}</h2>
    <p class="shop-detail-text">${escapeHtml(item.text)}</p>
    <p class="shop-detail-category">${escapeHtml(categoryLabel(item.category))}</p>
    <button type="button" class="button button-ghost shop-buy" disabled>Покупки скоро</button>`;
}

function drawGrid(page) {
  page.grid.innerHTML = sortedCosmetics(state.filter).map(cardHtml).join("");
}

// The pressed marks change in place, so the chip just chosen by keyboard keeps the focus.
function markChips(page) {
  for (const chip of page.filters.querySelectorAll("[data-filter]")) {
    chip.setAttribute("aria-pressed", String(chip.dataset.filter === state.filter));
  }
}

// The panel's large animation plays only while the player can see it: the page shown (a hidden page paints
// nothing), the window visible and focused; otherwise the still poster stands in and the page costs nothing idle.
function followWindowActivity(detail) {
  const update = () => detail.classList.toggle("animated", document.visibilityState === "visible" && document.hasFocus());
  document.addEventListener("visibilitychange", update);
  addEventListener("focus", update);
  addEventListener("blur", update);
  update();
}

function drawDetail(page) {
  const item = COSMETICS.find((candidate) => candidate.id === state.selected);
  page.detail.dataset.rarity = item.rarity;
  page.detail.innerHTML = detailHtml(item);
}

let drawn = false;

// Drawn the first time its page is shown (most starts never show it: no posters loaded, no collation tables read);
// afterwards only the clicks below change it.
export function drawCosmetics() {
  if (drawn) return;
  drawn = true;
  const page = {
    filters: document.getElementById("shop-filters"),
    grid: document.getElementById("shop-grid"),
    detail: document.getElementById("shop-detail"),
  };
  page.filters.innerHTML = chipsHtml();
  drawGrid(page);
  drawDetail(page);
  followWindowActivity(page.detail);

  page.filters.addEventListener("click", (event) => {
    const chip = event.target.closest("[data-filter]");
    if (!chip) return;
    state.filter = chip.dataset.filter;
    markChips(page);
    drawGrid(page);
  });
  page.grid.addEventListener("click", (event) => {
    const card = event.target.closest(".shop-card");
    if (!card) return;
    state.selected = card.dataset.id;
    for (const each of page.grid.querySelectorAll(".shop-card")) {
      each.setAttribute("aria-pressed", String(each === card));
    }
    drawDetail(page);
  });
}
