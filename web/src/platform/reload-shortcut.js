// The keys that would reload the page, and with it drop every open document: the desktop bridge blocks
// them.

/** Keys that reload the page in a browser view: F5 alone or with any modifier. */
const RELOAD_KEY = "f5";
/** With Ctrl or Meta held, this letter reloads too. */
const RELOAD_LETTER = "r";

/**
 * Whether a key press would reload the page. Only `key`, `ctrlKey` and `metaKey` are read, so Shift and
 * Alt do not matter (Ctrl+Shift+R matches, Alt+R alone does not).
 * @param {{ key?: unknown, ctrlKey?: boolean, metaKey?: boolean }} event
 * @returns {boolean}
 */
export function isReloadShortcut(event) {
  const key = typeof event?.key === "string" ? event.key.toLowerCase() : "";
  return key === RELOAD_KEY || (Boolean(event.ctrlKey || event.metaKey) && key === RELOAD_LETTER);
}
