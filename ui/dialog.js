// The confirmation dialog: resolves to the pressed button's value ("ok", "cancel", "extra"), or to "" when it is
// dismissed otherwise (Escape). The answer is reset before the dialog opens and read when it closes.
// There is one dialog: a question asked while another is open waits until that one is answered, so one press
// answers one question.
let previous = Promise.resolve();

export function askAction(options = {}) {
  const answered = previous.then(() => ask(options));
  previous = answered.catch(() => {});
  return answered;
}

function ask({ title = "", text = "", ok = "OK", cancel = true, extra = "" }) {
  const dialog = document.getElementById("ask");
  const cancelButton = document.getElementById("ask-cancel");
  const extraButton = document.getElementById("ask-extra");
  const okButton = document.getElementById("ask-ok");

  document.getElementById("ask-title").textContent = title;
  document.getElementById("ask-text").textContent = text;
  cancelButton.hidden = cancel === false;
  cancelButton.textContent = typeof cancel === "string" ? cancel : "Отмена";
  extraButton.hidden = !extra;
  extraButton.textContent = extra || "";
  okButton.textContent = ok;
  // With a dangerous third choice the main button steps back, so that the danger stands out.
  okButton.className = extra ? "button button-ghost" : "button button-primary";
  dialog.classList.toggle("wide", Boolean(extra));

  dialog.returnValue = "";
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue), { once: true });
    dialog.showModal();
    // The safe answer has the focus, so a stray Enter deletes or starts nothing; a lone notice's button has it.
    (cancelButton.hidden ? okButton : cancelButton).focus();
  });
}

export async function confirmAction(options) {
  return (await askAction(options)) === "ok";
}
