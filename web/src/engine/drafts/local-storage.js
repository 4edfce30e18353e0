// Where the page keeps data across restarts: the browser's local storage, or memory where the browser
// refuses it.

/**
 * The part of the Web Storage interface the page uses.
 * @typedef {Object} KeyValueStorage
 * @property {(key: string) => string | null} getItem
 * @property {(key: string, value: string) => void} setItem
 * @property {(key: string) => void} removeItem
 * @property {(key: string, pieces: string[]) => void} [setItemPieces] stores the concatenation of
 *   `pieces`, where a storage gains from knowing which pieces did not change since the key's last write
 * @property {(key: string) => Promise<void>} [written] where a write is stored later than it is made:
 *   settles once the key's latest write is stored, rejects when it could not be
 */

/**
 * The browser's local storage, or null where there is none: a browser that blocks site data throws a
 * SecurityError from the `localStorage` getter itself.
 * @returns {KeyValueStorage | null}
 */
export function browserLocalStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** A storage that lives as long as the page: what is kept in it is gone when the page closes. */
export class MemoryStorage {
  /** @type {Map<string, string>} */
  #items = new Map();

  /** @param {string} key */
  getItem(key) {
    return this.#items.get(key) ?? null;
  }

  /** @param {string} key @param {string} value */
  setItem(key, value) {
    this.#items.set(key, String(value));
  }

  /** @param {string} key */
  removeItem(key) {
    this.#items.delete(key);
  }
}

/**
 * A storage that cannot be reached: it reads nothing and refuses every write with `error`. Stands where
 * the drafts' own place failed to open, so that each save reports the failure to the user and no draft
 * kept there is replaced by one that never saw its marks.
 */
export class UnreachableStorage {
  #error;

  /** @param {unknown} error why the drafts' place could not be opened */
  constructor(error) {
    this.#error = error;
  }

  getItem() {
    return null;
  }

  setItem() {
    throw this.#error;
  }

  removeItem() {
    throw this.#error;
  }
}
