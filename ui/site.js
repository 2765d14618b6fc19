import { invoke } from "./shell.js";

// The community site's origin, the same deployment value the backend uses; empty until the backend has said it.
export let SITE = "";

export const siteKnown = invoke("site_origin").then(
  (origin) => {
    SITE = String(origin);
  },
  () => {},
);
