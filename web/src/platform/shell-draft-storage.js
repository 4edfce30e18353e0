// The desktop program's store of drafts: files that the program writes and flushes to disk before it
// answers. The browser view's local storage keeps its writes in memory and puts them on disk later, and
// it accepts writes that the disk refuses, so a crash lost marks reported as saved and a read-only data
// folder was never reported. The drafts are read whole at start-up, so that reading stays synchronous;
// writes go to the program in the background (through the draft writer, off the page's thread), one at a
// time per key and in order.

import { joinPieces } from "../engine/drafts/draft-store.js";
import { READ_DRAFTS_COMMAND } from "./draft-commands.js";

/** @typedef {import("../engine/drafts/local-storage.js").KeyValueStorage} KeyValueStorage */

/**
 * Marks the drafts of the browser view's local storage as copied into the program's files: they are
 * copied once, at the first start with this store, and never again (a draft discarded later must not
 * come back from there).
 */
export const LOCAL_STORAGE_COPIED_KEY = "brisel-pdf-leve:local-storage-copied";

/**
 * @typedef {(command: string, args?: Record<string, unknown>, options?: { textBody?: string }) => Promise<unknown>} Invoke
 */

/**
 * Where the writes go: the program's draft commands, made off the page's thread.
 * @typedef {Object} DraftWriter
 * @property {(key: string, pieces: string[]) => Promise<void>} write stores the concatenation of the
 *   pieces; settles once it is on disk, rejects with the program's message
 * @property {(key: string) => Promise<void>} remove settles once the draft is gone from disk
 */

/**
 * The writes of a key while the program is making one: the latest value waiting behind it, in pieces or
 * null for a removal (a later value replaces a waiting one, which then never needs writing).
 * @typedef {Object} KeyWrites
 * @property {{ value: string[] | null, settle: { resolve: (value: void) => void, reject: (error: unknown) => void } } | null} waiting
 */

/** @implements {KeyValueStorage} */
export class ShellDraftStorage {
  /** @type {Map<string, string>} */
  #items;

  /** @type {DraftWriter} */
  #writer;

  /** @type {Map<string, KeyWrites>} */
  #writes = new Map();

  /** Where each key's latest write will have landed or failed. @type {Map<string, Promise<void>>} */
  #landed = new Map();

  /**
   * @param {{ writer: DraftWriter, items?: Map<string, string> }} options
   */
  constructor({ writer, items = new Map() }) {
    this.#writer = writer;
    this.#items = items;
  }

  /**
   * Reads every stored draft from the program.
   * @param {{ invoke: Invoke, writer: DraftWriter }} options `invoke` reads the drafts, `writer` writes them
   * @returns {Promise<ShellDraftStorage>}
   */
  static async open({ invoke, writer }) {
    const stored = await invoke(READ_DRAFTS_COMMAND);
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) {
      throw new Error("O programa não devolveu os rascunhos das anotações.");
    }
    return new ShellDraftStorage({ writer, items: new Map(Object.entries(stored)) });
  }

  /** @param {string} key */
  getItem(key) {
    return this.#items.get(key) ?? null;
  }

  /** @param {string} key @param {string} value */
  setItem(key, value) {
    this.setItemPieces(key, [String(value)]);
  }

  /**
   * Stores the concatenation of `pieces`; the writer sends only those that changed since the key's last write.
   * @param {string} key
   * @param {string[]} pieces
   */
  setItemPieces(key, pieces) {
    this.#items.set(key, joinPieces(pieces));
    this.#write(key, pieces);
  }

  /** @param {string} key */
  removeItem(key) {
    this.#items.delete(key);
    this.#write(key, null);
  }

  /**
   * Settles once the latest value given for `key` is on disk, or rejects with the program's message when
   * it could not be written. Settles at once for a key never written in this run.
   * @param {string} key
   * @returns {Promise<void>}
   */
  written(key) {
    return this.#landed.get(key) ?? Promise.resolve();
  }

  /**
   * Hands a value (null: a removal) to the program: at once when no write of the key is under way, else
   * after the one under way, replacing any value that waits for it.
   * @param {string} key
   * @param {string[] | null} value
   */
  #write(key, value) {
    const writes = this.#writes.get(key);
    if (!writes) {
      const running = this.#send(key, value);
      this.#writes.set(key, { waiting: null });
      this.#landed.set(key, running);
      this.#afterWrite(key, running);
      return;
    }
    if (writes.waiting) {
      writes.waiting.value = value;
      return;
    }
    /** @type {KeyWrites["waiting"]} */
    const waiting = { value, settle: { resolve: () => {}, reject: () => {} } };
    const landed = new Promise((resolve, reject) => {
      waiting.settle = { resolve, reject };
    });
    writes.waiting = waiting;
    this.#landed.set(key, landed);
    // Marked as handled here: whoever asks through `written` sees the failure.
    landed.catch(() => {});
  }

  /**
   * Starts the next waiting write of `key` once `running` is answered, or forgets the key when none waits.
   * @param {string} key
   * @param {Promise<void>} running
   */
  #afterWrite(key, running) {
    const next = () => {
      const writes = this.#writes.get(key);
      const waiting = writes?.waiting;
      if (!writes || !waiting) {
        this.#writes.delete(key);
        return;
      }
      const sent = this.#send(key, waiting.value);
      sent.then(waiting.settle.resolve, waiting.settle.reject);
      writes.waiting = null;
      this.#afterWrite(key, sent);
    };
    running.then(next, next);
  }

  /**
   * @param {string} key
   * @param {string[] | null} value
   * @returns {Promise<void>}
   */
  #send(key, value) {
    return value === null ? this.#writer.remove(key) : this.#writer.write(key, value);
  }
}

/**
 * Copies the drafts (and kept unreadable drafts) of the browser view's local storage into the program's
 * store, once: a draft the store already holds stays as it is. Local storage keeps its copies.
 * @param {{ from: KeyValueStorage & { length: number, key(index: number): string | null }, to: ShellDraftStorage, prefixes: string[] }} options
 * @returns {Promise<void>} settles once the copies and the mark are on disk; rejects when one could not be written
 */
export async function copyLocalStorageDrafts({ from, to, prefixes }) {
  if (to.getItem(LOCAL_STORAGE_COPIED_KEY) !== null) {
    return;
  }
  const keys = [];
  for (let index = 0; index < from.length; index++) {
    const key = from.key(index);
    if (key !== null && prefixes.some((prefix) => key.startsWith(prefix)) && to.getItem(key) === null) {
      keys.push(key);
    }
  }
  for (const key of keys) {
    to.setItem(key, /** @type {string} */ (from.getItem(key)));
  }
  await Promise.all(keys.map((key) => to.written(key)));
  to.setItem(LOCAL_STORAGE_COPIED_KEY, "1");
  await to.written(LOCAL_STORAGE_COPIED_KEY);
}
