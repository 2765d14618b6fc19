// The launcher's page interface, installed by the window shell before the page's scripts run. Opened anywhere
// else (a browser, a benchmark) the page still draws; calls then fail with a plain text.
const native = globalThis.velmora;
const missing = () => Promise.reject("Лаунчер недоступен");

export const invoke = (command, args = {}) => (native ? native.invoke(command, args) : missing());

// Calls `callback` with the payload of every event of that name; returns a function that stops it.
export const listen = (event, callback) => (native ? native.listen(event, (e) => callback(e.payload)) : () => {});

export const minimizeWindow = () => (native ? native.minimize() : missing());
export const toggleMaximizeWindow = () => (native ? native.toggleMaximize() : missing());
export const closeWindow = () => (native ? native.close() : missing());
export const appVersion = () => (native ? native.getVersion() : missing());
export const assetUrl = (path) => (native ? native.assetUrl(path) : "");
export const setDragRegions = (drag, exclude, close) => (native ? native.setDragRegions(drag, exclude, close) : missing());
