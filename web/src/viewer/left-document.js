// The document last left for another, kept loaded: going back to it (the usual back and forth between two
// tabs, or the return to the shown tab after a failed open) takes it up again without reading, parsing or
// asking the library for its pages anew. One is kept, and only up to a size, since it holds the file's
// bytes both here and in the library's worker.

/** Files above this size are not kept once left: reading them again costs less than holding them twice. */
export const LEFT_DOCUMENT_MAX_BYTES = 64 * 2 ** 20;

/**
 * @typedef {object} LoadedDocument
 * @property {File} file the very File it was read from
 * @property {any} loadingTask the PDF.js loading task
 * @property {any} pdf the PDF.js document
 * @property {Uint8Array} fileBytes
 * @property {string} documentId
 */

export class LeftDocument {
  /** @type {LoadedDocument|null} */
  #kept = null;

  /**
   * Keeps a document that is being left, in place of the one kept before.
   * @param {LoadedDocument} loaded
   * @returns {any[]} the loading tasks now unused, for the caller to destroy
   */
  keep(loaded) {
    const unused = this.clear();
    if (loaded.fileBytes.byteLength > LEFT_DOCUMENT_MAX_BYTES) {
      return [...unused, loaded.loadingTask];
    }
    this.#kept = loaded;
    return unused;
  }

  /**
   * Takes the kept document back when it was read from this very file.
   * @param {File} file
   * @returns {LoadedDocument|null}
   */
  take(file) {
    const kept = this.#kept;
    if (kept?.file !== file) {
      return null;
    }
    this.#kept = null;
    return kept;
  }

  /**
   * Forgets a file that will not be shown again.
   * @param {File} file
   * @returns {any[]} the loading tasks now unused, for the caller to destroy
   */
  drop(file) {
    return this.#kept?.file === file ? this.clear() : [];
  }

  /** @returns {any[]} the loading tasks now unused, for the caller to destroy */
  clear() {
    const kept = this.#kept;
    this.#kept = null;
    return kept ? [kept.loadingTask] : [];
  }
}
