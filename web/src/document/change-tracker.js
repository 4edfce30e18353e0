/**
 * What guards an open document against being lost: its change flag, and the test for reload keys.
 */

/**
 * Whether one open document has changed since it was opened, last saved as a copy, or settled in the
 * unsaved-changes dialog. Autosaving a draft does not count as settling it.
 */
export class DocumentChangeTracker {
  #changed = false;

  /** @returns {boolean} */
  get hasUnexportedChanges() {
    return this.#changed;
  }

  markChanged() {
    this.#changed = true;
  }

  /** After a successful copy of the document was saved. */
  markExported() {
    this.#changed = false;
  }

  /** After the user kept the draft or discarded the changes. */
  reset() {
    this.#changed = false;
  }
}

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
