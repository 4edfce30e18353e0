// The per-document draft store: each document's records kept in the browser's local storage under its
// document identity, so marks survive restarts. Where the browser refuses local storage, drafts live in
// memory for as long as the page does.

import { browserLocalStorage, MemoryStorage } from "./local-storage.js";
import { recordListJson } from "./record-json.js";
import { isAnnotation, isPlainRecord, isStoredPageKey, nestsDeeperThan } from "../records.js";

/** @typedef {import("../records.js").DocumentAnnotations} DocumentAnnotations */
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

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

/**
 * One pass over a JSON text, strings skipped: how deep its lists and records nest, and how a text that
 * was cut short can be read as far as it goes: up to the last list or record that closes, followed by
 * the closing brackets of those still open there.
 * @param {string} text
 * @returns {{ maxDepth: number, cut: number, closing: string }} cut 0 when nothing closes
 */
function scanBrackets(text) {
  /** @type {string[]} */
  const closers = [];
  let maxDepth = 0;
  let cut = 0;
  let depthAtCut = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (inString) {
      if (code === BACKSLASH) {
        i++;
      } else if (code === QUOTE) {
        inString = false;
      }
    } else if (code === QUOTE) {
      inString = true;
    } else if (code === OPEN_BRACE || code === OPEN_BRACKET) {
      closers.push(code === OPEN_BRACE ? "}" : "]");
      maxDepth = Math.max(maxDepth, closers.length);
    } else if (code === CLOSE_BRACE || code === CLOSE_BRACKET) {
      closers.pop();
      cut = i + 1;
      // The brackets below this depth stay as they are until the next close, which moves the cut.
      depthAtCut = closers.length;
    }
  }
  return { maxDepth, cut, closing: closers.slice(0, depthAtCut).reverse().join("") };
}

/**
 * A text that does not parse as JSON, read as far as it goes (see {@link scanBrackets}): the complete
 * records of a draft that was cut short.
 * @param {string} text
 * @param {{ cut: number, closing: string }} scan
 * @returns {unknown} undefined when nothing can be read
 */
function parseTruncated(text, { cut, closing }) {
  if (cut === 0) {
    return undefined;
  }
  try {
    return JSON.parse(text.slice(0, cut) + closing);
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
  const scan = scanBrackets(text);
  let value;
  let complete = true;
  try {
    value = JSON.parse(text);
  } catch {
    value = parseTruncated(text, scan);
    complete = false;
  }
  const stored = storedMap(value);
  complete &&= stored.complete;
  // Walking every record for its depth costs more than the parse; only a text this deep needs it.
  const tooDeep =
    scan.maxDepth > MAX_RECORD_DEPTH ? (record) => nestsDeeperThan(record, MAX_RECORD_DEPTH) : () => false;
  /** @type {DocumentAnnotations} */
  const annotations = {};
  for (const [key, list] of Object.entries(stored.map)) {
    if (!isStoredPageKey(key) || !Array.isArray(list)) {
      complete = false;
      continue;
    }
    const readable = list.filter((record) => isAnnotation(record) && !tooDeep(record));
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
 * The stored form of a map in pieces whose concatenation is the text (see {@link serializeAnnotations}):
 * each page's list is a piece of its own, the same text as the last time while the page's records stay
 * the same, so a storage that sends a draft elsewhere can send only the pieces that changed.
 * @param {DocumentAnnotations} annotations
 * @returns {string[]}
 */
export function serializeAnnotationPieces(annotations) {
  if (!isPlainRecord(annotations)) {
    return [JSON.stringify({ version: STORAGE_VERSION, annotations })];
  }
  const pages = Object.keys(annotations)
    .map((key) => ({
      key,
      list: Array.isArray(annotations[key]) ? recordListJson(annotations[key]) : JSON.stringify(annotations[key]),
    }))
    .filter(({ list }) => list !== undefined)
    .sort((a, b) => Number(a.key) - Number(b.key));
  const pieces = ['{"version":' + STORAGE_VERSION + ',"annotations":{'];
  pages.forEach(({ key, list }, index) => pieces.push(`${index > 0 ? "," : ""}${JSON.stringify(key)}:`, list));
  pieces.push("}}");
  return pieces;
}

/**
 * The stored form of a map: {"version":2,"annotations":{…}} without white space, page keys in ascending
 * numeric order (also keys such as "07", which an object would keep apart from "1", "2", …).
 * @param {DocumentAnnotations} annotations
 * @returns {string}
 */
export function serializeAnnotations(annotations) {
  return joinPieces(serializeAnnotationPieces(annotations));
}

/**
 * Joined by concatenation, which links the pieces' kept texts instead of copying them: the storage copies
 * the whole text once as it writes it.
 * @param {string[]} pieces
 * @returns {string}
 */
export function joinPieces(pieces) {
  let text = "";
  for (const piece of pieces) {
    text += piece;
  }
  return text;
}

export class WebAnnotationStorage {
  /** @type {KeyValueStorage} */
  #storage;

  #persistent = true;

  /** Stored texts of drafts that were not read whole and whose backup is not written yet, by identity. */
  #pendingBackups = new Map();

  /** Identities whose latest write failed, with the failure: their records are in no store. */
  #unstored = new Map();

  /**
   * Identities whose latest write was handed to a storage that stores it later (the desktop program's
   * files), with where it will have landed.
   * @type {Map<string, Promise<void>>}
   */
  #landing = new Map();

  /** Records whose write waits for the next {@link flush}, by identity. */
  #queued = new Map();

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
    // The latest records first: a queued write that fails leaves the earlier draft to read.
    if (this.#queued.has(documentId)) {
      const failure = this.#flushOne(documentId);
      if (failure) {
        console.error("readDraft", failure.error);
      }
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
    this.#queued.delete(documentId);
    try {
      this.#writePendingBackup(documentId);
      const key = STORAGE_PREFIX + documentId;
      if (this.#storage.setItemPieces) {
        this.#storage.setItemPieces(key, serializeAnnotationPieces(annotations));
      } else {
        this.#storage.setItem(key, serializeAnnotations(annotations));
      }
    } catch (error) {
      this.#unstored.set(documentId, error);
      throw error;
    }
    this.#unstored.delete(documentId);
    this.#awaitLanding(documentId);
  }

  /**
   * Removes the document's draft; an unreadable original whose backup cannot be written stays.
   * @param {string} documentId
   */
  clear(documentId) {
    if (!documentId) {
      return;
    }
    this.#queued.delete(documentId);
    this.#unstored.delete(documentId);
    try {
      this.#writePendingBackup(documentId);
    } catch (error) {
      console.error("clear", error);
      return;
    }
    this.#storage.removeItem(STORAGE_PREFIX + documentId);
    this.#awaitLanding(documentId);
  }

  /**
   * Queues the document's draft for the next {@link flush}: a later queue of the same document replaces
   * it, so several changes in a row cost one write.
   * @param {string} documentId
   * @param {DocumentAnnotations} annotations
   */
  queue(documentId, annotations) {
    if (documentId) {
      this.#queued.set(documentId, annotations);
    }
  }

  /**
   * Writes every queued draft now, each like {@link save}.
   * @returns {{ written: string[], failed: Array<{ documentId: string, error: unknown }> }}
   */
  flush() {
    const written = [];
    const failed = [];
    for (const documentId of [...this.#queued.keys()]) {
      const failure = this.#flushOne(documentId);
      if (failure) {
        failed.push({ documentId, error: failure.error });
      } else {
        written.push(documentId);
      }
    }
    return { written, failed };
  }

  /**
   * Whether the document's current records are held by the store: false while a write is queued, and
   * from a failed save until the next successful save or clear.
   * @param {string} documentId
   */
  isDraftStored(documentId) {
    return !this.#unstored.has(documentId) && !this.#queued.has(documentId) && !this.#landing.has(documentId);
  }

  /** Whether a write handed to the storage has not landed yet. */
  get landing() {
    return this.#landing.size > 0;
  }

  /**
   * Waits until the drafts' latest writes are stored or have failed; at once where the storage stores
   * each write as it is made (the browser's local storage).
   * @param {string[]} [documentIds] every draft with a write under way by default
   * @returns {Promise<{ failed: Array<{ documentId: string, error: unknown }> }>} the drafts whose latest
   *   write failed
   */
  async settle(documentIds = [...this.#landing.keys()]) {
    await Promise.allSettled(documentIds.map((documentId) => this.#landing.get(documentId)));
    const failed = documentIds
      .filter((documentId) => this.#unstored.has(documentId))
      .map((documentId) => ({ documentId, error: this.#unstored.get(documentId) }));
    return { failed };
  }

  /**
   * Follows the latest write of a draft to a storage that stores it later: until it lands the draft is
   * not stored, and when it fails the draft counts as unstored, as a refused write does.
   * @param {string} documentId
   */
  #awaitLanding(documentId) {
    const written = this.#storage.written?.(STORAGE_PREFIX + documentId);
    if (!written) {
      return;
    }
    const landing = written.then(
      () => {
        if (this.#landing.get(documentId) === landing) {
          this.#landing.delete(documentId);
        }
      },
      (error) => {
        if (this.#landing.get(documentId) === landing) {
          this.#landing.delete(documentId);
          this.#unstored.set(documentId, error);
        }
      },
    );
    this.#landing.set(documentId, landing);
  }

  /**
   * Writes one queued draft.
   * @param {string} documentId
   * @returns {{ error: unknown } | null} null when written
   */
  #flushOne(documentId) {
    try {
      this.save(documentId, this.#queued.get(documentId));
      return null;
    } catch (error) {
      return { error };
    }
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
