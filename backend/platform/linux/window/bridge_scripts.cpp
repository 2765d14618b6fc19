/*
 * Holds the source of the two injected scripts, which talk to each other through DOM events on
 * document. The page interface dispatches velmora:request with an id and the message. The
 * bridge-world script posts the message to the native handler and dispatches velmora:answer with
 * the same id and the reply array, which settles the pending promise. Native events arrive through
 * velmoraEmit as velmora:event and go to the callbacks registered with listen.
 */
#include "platform/linux/window/bridge_scripts.h"

namespace velmora::platform {

// A request whose detail is not JSON text or that lacks a safe-integer id is dropped, so its
// promise never settles. A reply that is not a string becomes a failure, and a rejection becomes
// [false, message]. The reply is spliced into the answer unparsed, since native replies are
// already JSON arrays.
const char* const kBridgeWorldScript = R"JS((() => {
  const handler = window.webkit.messageHandlers.velmora;
  const answer = (id, reply) =>
    document.dispatchEvent(new CustomEvent("velmora:answer", { detail: '{"id":' + id + ',"reply":' + reply + "}" }));
  document.addEventListener("velmora:request", (event) => {
    if (typeof event.detail !== "string") return;
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (!request || !Number.isSafeInteger(request.id)) return;
    handler.postMessage(JSON.stringify(request.message)).then(
      (reply) => answer(request.id, typeof reply === "string" ? reply : "[false,\"пустой ответ\"]"),
      (error) => answer(request.id, JSON.stringify([false, String((error && error.message) || error)])));
  });
  globalThis.velmoraEmit = (text) => document.dispatchEvent(new CustomEvent("velmora:event", { detail: text }));
})();
)JS";

// Ids count up from 1, and a pending call is deleted on its first answer, so a repeated answer is
// ignored. Delivery loops over a copy of the listener set, so callbacks added or removed during
// delivery wait for the next event. window.velmora is frozen and defined non-writable, so page
// code cannot replace it.
const char* const kPageInterfaceScript = R"JS((() => {
  const assetKey = "@ASSET_KEY@";
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  const send = (message) =>
    new Promise((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent("velmora:request", { detail: JSON.stringify({ id, message }) }));
    });

  document.addEventListener("velmora:answer", (event) => {
    const { id, reply } = JSON.parse(event.detail);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (reply[0]) call.resolve(reply[1]);
    else call.reject(reply[1]);
  });

  // One listener that throws must not keep the others, or later events, from being delivered.
  document.addEventListener("velmora:event", (event) => {
    const { event: name, payload } = JSON.parse(event.detail);
    for (const callback of [...(listeners.get(name) || [])]) {
      try {
        callback({ event: name, payload });
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  });

  const rect = (element) => {
    const r = element.getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  };

  const velmora = Object.freeze({
    invoke: (name, args = {}) => send({ kind: "invoke", name: String(name), args: JSON.stringify(args) }),
    listen(name, callback) {
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(callback);
      return () => listeners.get(name).delete(callback);
    },
    minimize: () => send({ kind: "window", call: "minimize" }),
    toggleMaximize: () => send({ kind: "window", call: "toggleMaximize" }),
    close: () => send({ kind: "window", call: "close" }),
    getVersion: () => send({ kind: "version" }),
    // The key is known to this page alone: a frame of another origin cannot build an address the route answers.
    assetUrl: (path) => "velmora://asset/" + assetKey + "/" + encodeURIComponent(path),
    // Dragging is decided natively on the button press, from the rectangles reported here; so is the close
    // button's press while the page does not answer.
    setDragRegions: (dragElements, excludedElements, closeElements = []) =>
      send({ kind: "dragRegions", drag: dragElements.map(rect), exclude: excludedElements.map(rect),
             close: closeElements.map(rect) }),
  });
  Object.defineProperty(window, "velmora", { value: velmora, enumerable: true });
})();
)JS";

}  // namespace velmora::platform
