// The per-document draft store: each document's records kept in the browser's local storage under its
// document identity, so marks survive restarts. Where the browser refuses local storage, drafts live in
// memory for as long as the page does.

import { browserLocalStorage, MemoryStorage } from "./local-storage.js";
import { isAnnotation, isPlainRecord, isStoredPageKey, nestsDeeperThan } from "./records.js";

/** @typedef {import("./records.js").DocumentAnnotations} DocumentAnnotations */
/** @typedef {import("./local-storage.js").KeyValueStorage} KeyValueStorage */

export const STORAGE_PREFIX = "brisel-pdf-leve:v1:";
/**
 * Where a draft that could not be read whole is kept as it was stored. A prefix of its own: no autosave
 * ever writes under it, and no draft key can be mistaken for it.
 */
export const BACKUP_PREFIX = "brisel-pdf-leve:v1-unreadable:";
export const STORAGE_VERSION = 2;
/**
 * Deepest nesting of a record that is read back. The engine's records nest three levels; JSON's writer
 * overflows the stack a few thousand levels down, so a deeper record could never be saved again.
 */
const MAX_RECORD_DEPTH = 256;

/**
 * @typedef {Object} StoredDraft
 * @property {DocumentAnnotations} annotations every page and record that could be read
 * @property {boolean} complete false when some of the stored value could not be read and was left out
 */

/**
 * A text that does not parse as JSON, read as far as it goes: cut after the last list or record that
 * closes and closed with the brackets still open there. Salvages the complete records of a draft that
 * was cut short.
 * @param {string} text
 * @returns {unknown} undefined when nothing can be read
 */
function parseTruncated(text) {
  /** @type {string[]} */
  const closers = [];
  let cut = 0;
  let depthAtCut = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const char = text[i];
    if (inString) {
      if (char === "\\") {
        i++;
      } else if (char === '"') {
        inString = false;
      }
    } else if (char === '"') {
      inString = true;
    } else if (char === "{" || char === "[") {
      closers.push(char === "{" ? "}" : "]");
    } else if (char === "}" || char === "]") {
      closers.pop();
      cut = i + 1;
      // The brackets below this depth stay as they are until the next close, which moves the cut.
      depthAtCut = closers.length;
    }
  }
  if (cut === 0) {
    return undefined;
  }
  try {
    return JSON.parse(text.slice(0, cut) + closers.slice(0, depthAtCut).reverse().join(""));
  } catch {
    return undefined;
  }
}

/**
 * The record map inside a stored value: the versioned wrapper's `annotations` or a bare map. A wrapper
 * of another version, or with members this version does not write, still gives up its pages but is not
 * read whole.
 * @param {unknown} value
 * @returns {{ map: Record<string, unknown>, complete: boolean }}
 */
function storedMap(value) {
  if (!isPlainRecord(value)) {
    return { map: {}, complete: false };
  }
  if (!Object.hasOwn(value, "annotations") && !Object.hasOwn(value, "version")) {
    return { map: value, complete: true };
  }
  const { version, annotations, ...others } = value;
  if (!isPlainRecord(annotations)) {
    return { map: {}, complete: false };
  }
  return { map: annotations, complete: version === STORAGE_VERSION && Object.keys(others).length === 0 };
}

/**
 * Reads a stored draft, salvaging every page and record that can be read: pages under digit keys with a
 * list, records with a string id and type. The rest is left out and the draft reported incomplete.
 * @param {string | null | undefined} text
 * @returns {StoredDraft}
 */
export function readStoredDraft(text) {
  if (!text) {
    return { annotations: {}, complete: true };
  }
  let value;
  let complete = true;
  try {
    value = JSON.parse(text);
  } catch {
    value = parseTruncated(text);
    complete = false;
  }
  const stored = storedMap(value);
  complete &&= stored.complete;
  /** @type {DocumentAnnotations} */
  const annotations = {};
  for (const [key, list] of Object.entries(stored.map)) {
    if (!isStoredPageKey(key) || !Array.isArray(list)) {
      complete = false;
      continue;
    }
    const readable = list.filter((record) => isAnnotation(record) && !nestsDeeperThan(record, MAX_RECORD_DEPTH));
    complete &&= readable.length === list.length;
    annotations[key] = readable;
  }
  return { annotations, complete };
}

/**
 * The readable part of a stored draft (see {@link readStoredDraft}).
 * @param {string | null | undefined} text
 * @returns {DocumentAnnotations}
 */
export function parseStoredAnnotations(text) {
  return readStoredDraft(text).annotations;
}

/**
 * The stored form of a map: {"version":2,"annotations":{…}} without white space, page keys in ascending
 * numeric order (also keys such as "07", which an object would keep apart from "1", "2", …).
 * @param {DocumentAnnotations} annotations
 * @returns {string}
 */
export function serializeAnnotations(annotations) {
  if (!isPlainRecord(annotations)) {
    return JSON.stringify({ version: STORAGE_VERSION, annotations });
  }
  const pages = Object.keys(annotations)
    .map((key) => ({ key, list: JSON.stringify(annotations[key]) }))
    .filter(({ list }) => list !== undefined)
    .sort((a, b) => Number(a.key) - Number(b.key))
    .map(({ key, list }) => `${JSON.stringify(key)}:${list}`);
  return `{"version":${STORAGE_VERSION},"annotations":{${pages.join(",")}}}`;
}

export class WebAnnotationStorage {
  /** @type {KeyValueStorage} */
  #storage;

  #persistent = true;

  /** Stored texts of drafts that were not read whole and whose backup is not written yet, by identity. */
  #pendingBackups = new Map();

  /** Identities whose latest write failed: their records are in no store. */
  #unstored = new Set();

  /**
   * @param {KeyValueStorage | null} [storage] the browser's local storage by default; without one,
   *   drafts live in memory for as long as the page does
   */
  constructor(storage = browserLocalStorage()) {
    this.#persistent = Boolean(storage);
    this.#storage = storage ?? new MemoryStorage();
  }

  /** False when drafts live in memory only and are gone when the page closes. */
  get persistent() {
    return this.#persistent;
  }

  /**
   * @param {string} documentId
   * @returns {DocumentAnnotations}
   */
  load(documentId) {
    return this.readDraft(documentId).annotations;
  }

  /**
   * Reads the document's draft, salvaging what can be read. A draft not read whole is first kept as it
   * was stored under a backup key, so that the next save, which writes only the readable part, loses
   * nothing; when the backup cannot be written yet, the next save tries again first.
   * @param {string} documentId
   * @returns {StoredDraft}
   */
  readDraft(documentId) {
    if (!documentId) {
      return { annotations: {}, complete: true };
    }
    const text = this.#storage.getItem(STORAGE_PREFIX + documentId);
    const draft = readStoredDraft(text);
    if (!draft.complete && text) {
      this.#pendingBackups.set(documentId, text);
      try {
        this.#writePendingBackup(documentId);
      } catch (error) {
        console.error("readDraft", error);
      }
    }
    return draft;
  }

  /**
   * Replaces the document's draft. A refused write (storage full or not allowed) throws to the caller
   * and leaves the earlier draft as it was; so does a backup of an unreadable draft that still cannot
   * be written, since the draft it would replace is that unreadable original.
   * @param {string} documentId
   * @param {DocumentAnnotations} annotations
   */
  save(documentId, annotations) {
    if (!documentId) {
      return;
    }
    try {
      this.#writePendingBackup(documentId);
      this.#storage.setItem(STORAGE_PREFIX + documentId, serializeAnnotations(annotations));
    } catch (error) {
      this.#unstored.add(documentId);
      throw error;
    }
    this.#unstored.delete(documentId);
  }

  /**
   * Removes the document's draft; an unreadable original whose backup cannot be written stays.
   * @param {string} documentId
   */
  clear(documentId) {
    if (!documentId) {
      return;
    }
    this.#unstored.delete(documentId);
    try {
      this.#writePendingBackup(documentId);
    } catch (error) {
      console.error("clear", error);
      return;
    }
    this.#storage.removeItem(STORAGE_PREFIX + documentId);
  }

  /**
   * Whether the document's current records are held by the store: false from a failed save until the
   * next successful save or clear.
   * @param {string} documentId
   */
  isDraftStored(documentId) {
    return !this.#unstored.has(documentId);
  }

  /**
   * Writes the pending backup of a document under a backup key of its own: the first one free or
   * already holding the same text, so an earlier backup is never overwritten.
   * @param {string} documentId
   */
  #writePendingBackup(documentId) {
    const text = this.#pendingBackups.get(documentId);
    if (text === undefined) {
      return;
    }
    for (let index = 1; ; index++) {
      const key = BACKUP_PREFIX + documentId + (index === 1 ? "" : `:${index}`);
      const stored = this.#storage.getItem(key);
      if (stored === text) {
        break;
      }
      if (stored === null) {
        this.#storage.setItem(key, text);
        break;
      }
    }
    this.#pendingBackups.delete(documentId);
  }
}
