// The per-document draft store: each document's records kept in the browser's local storage under its
// document identity, so marks survive restarts.

import { recordListJson } from "./record-json.js";
import { isDocumentAnnotations, isPlainRecord } from "./records.js";

/** @typedef {import("./records.js").DocumentAnnotations} DocumentAnnotations */

export const STORAGE_PREFIX = "brisel-pdf-leve:v1:";
export const STORAGE_VERSION = 2;

/**
 * @typedef {Object} KeyValueStorage the part of the Web Storage interface the store uses
 * @property {(key: string) => string | null} getItem
 * @property {(key: string, value: string) => void} setItem
 * @property {(key: string) => void} removeItem
 */

/**
 * Reads a stored draft, all or nothing: the versioned wrapper or a bare map; anything else, or one bad
 * page key or record, reads as an empty map.
 * @param {string | null | undefined} text
 * @returns {DocumentAnnotations}
 */
export function parseStoredAnnotations(text) {
  if (!text) {
    return {};
  }
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return {};
  }
  if (isPlainRecord(value) && value.version === STORAGE_VERSION && isDocumentAnnotations(value.annotations)) {
    return value.annotations;
  }
  return isDocumentAnnotations(value) ? value : {};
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
    .map((key) => ({ key, list: Array.isArray(annotations[key]) ? recordListJson(annotations[key]) : JSON.stringify(annotations[key]) }))
    .filter(({ list }) => list !== undefined)
    .sort((a, b) => Number(a.key) - Number(b.key))
    .map(({ key, list }) => `${JSON.stringify(key)}:${list}`);
  // Joined by concatenation, which links the pages' kept texts instead of copying them: the storage
  // copies the whole text once as it writes it.
  let body = "";
  for (const page of pages) {
    body = body ? body + "," + page : page;
  }
  return '{"version":' + STORAGE_VERSION + ',"annotations":{' + body + "}}";
}

export class WebAnnotationStorage {
  /** @type {KeyValueStorage} */
  #storage;

  /**
   * @param {KeyValueStorage} [storage] the browser view's local storage by default
   */
  constructor(storage = globalThis.localStorage) {
    if (!storage) {
      throw new Error("O armazenamento local do navegador não está disponível.");
    }
    this.#storage = storage;
  }

  /**
   * @param {string} documentId
   * @returns {DocumentAnnotations}
   */
  load(documentId) {
    if (!documentId) {
      return {};
    }
    return parseStoredAnnotations(this.#storage.getItem(STORAGE_PREFIX + documentId));
  }

  /**
   * Replaces the document's draft. A refused write (storage full or not allowed) throws to the caller
   * and leaves the earlier draft as it was.
   * @param {string} documentId
   * @param {DocumentAnnotations} annotations
   */
  save(documentId, annotations) {
    if (!documentId) {
      return;
    }
    this.#storage.setItem(STORAGE_PREFIX + documentId, serializeAnnotations(annotations));
  }

  /** @param {string} documentId */
  clear(documentId) {
    if (!documentId) {
      return;
    }
    this.#storage.removeItem(STORAGE_PREFIX + documentId);
  }
}
