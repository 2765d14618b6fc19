const entryActions = new Map();

// What a page does each time it is shown (load its list, redraw its view).
export function onPageEntry(name, action) {
  entryActions.set(name, action);
}

export function showPage(name) {
  document.body.dataset.page = name;
  for (const section of document.querySelectorAll("section[data-page]")) {
    section.hidden = section.dataset.page !== name;
  }
  for (const link of document.querySelectorAll(".nav [data-target]")) {
    link.classList.toggle("current", link.dataset.target === name);
  }
  entryActions.get(name)?.();
}

// Any element with data-target is a link to that page, whatever was clicked inside it.
export function followPageLinks() {
  document.addEventListener("click", (event) => {
    const link = event.target.closest("[data-target]");
    if (link) showPage(link.dataset.target);
  });
}
