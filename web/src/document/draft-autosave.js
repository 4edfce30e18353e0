// The autosave of drafts: each change of the shown document is queued as its draft and written once
// after the frame that shows it, at once before the page goes or the document changes, and the status
// line tells the outcome only once the write is stored (in the desktop program, on disk).

import { keepText } from "../engine/drafts/record-json.js";

/** @typedef {import("../engine/drafts/draft-store.js").WebAnnotationStorage} WebAnnotationStorage */
/** @typedef {import("../engine/records.js").DocumentAnnotations} DocumentAnnotations */

/**
 * Longest wait for a queued draft write when no frame comes to follow the change (a hidden page draws
 * none).
 */
export const DRAFT_WRITE_FALLBACK_MS = 1000;

/** Longest run of record serialisation between two timer turns while an opened document is prepared. */
const PREPARE_SLICE_MS = 6;

export const DRAFT_SAVED = "Anotações salvas automaticamente.";
/** Where the browser keeps no data: the drafts live as long as the page does. */
export const DRAFT_KEPT_IN_PAGE = "Anotações guardadas até fechar a página.";
export const DRAFT_NOT_SAVED = "O navegador não conseguiu salvar as anotações.";
const DRAFTS_NOT_KEPT = "O navegador não permite guardar dados: as anotações não serão mantidas ao fechar a página.";

/**
 * @typedef {Object} DraftAutosaveOptions
 * @property {WebAnnotationStorage} store
 * @property {{ setStatus(text: string): void, showToast(message: string): void }} outputs
 * @property {(callback: () => void) => unknown} [requestFrame] runs `callback` before the next frame
 * @property {(callback: () => void, delay: number) => unknown} [setTimer]
 * @property {() => number} [now] milliseconds, for the slices of {@link DraftAutosave#prepare}
 */

export class DraftAutosave {
  /** Drops the timers of a write already made: bumped at every write and every new schedule. */
  #writeToken = 0;

  /** Drops the slices of a preparation that a newer document replaced. */
  #prepareToken = 0;

  /** Whether queued drafts wait for a scheduled write. */
  #writeScheduled = false;

  #store;

  #outputs;

  #requestFrame;

  #setTimer;

  #now;

  /** @param {DraftAutosaveOptions} options */
  constructor({
    store,
    outputs,
    requestFrame = (callback) => globalThis.requestAnimationFrame(callback),
    setTimer = (callback, delay) => globalThis.setTimeout(callback, delay),
    now = () => globalThis.performance.now(),
  }) {
    this.#store = store;
    this.#outputs = outputs;
    this.#requestFrame = requestFrame;
    this.#setTimer = setTimer;
    this.#now = now;
  }

  /**
   * Serialises the records of a document just shown, a few milliseconds at a time between timer turns, so
   * that the first write after the open finds their texts kept: written at the first change instead, a
   * large draft (2,000 long strokes) held the page for half a second. A newer call stops an older one.
   * @param {DocumentAnnotations} records
   */
  prepare(records) {
    const token = ++this.#prepareToken;
    // Each page's records, then the page's list, whose text joins theirs.
    const pending = Object.values(records)
      .filter(Array.isArray)
      .flatMap((list) => [...list, list]);
    let next = 0;
    const slice = () => {
      if (token !== this.#prepareToken) {
        return;
      }
      const end = this.#now() + PREPARE_SLICE_MS;
      while (next < pending.length && this.#now() < end) {
        keepText(pending[next++]);
      }
      if (next < pending.length) {
        this.#setTimer(slice, 0);
      }
    };
    this.#setTimer(slice, 0);
  }

  /**
   * Writes the queued drafts before the page goes away or into the background, and warns when the
   * browser keeps no data across page loads.
   * @param {{ window: Window, document: Document }} page
   */
  start({ window, document }) {
    window.addEventListener("pagehide", () => void this.flush());
    window.addEventListener("beforeunload", () => void this.flush());
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") {
        void this.flush();
      }
    });
    if (!this.#store.persistent) {
      this.#outputs.showToast(DRAFTS_NOT_KEPT);
    }
  }

  /**
   * Queues a document's records as its draft; several changes before the write cost one write.
   * @param {string} documentId
   * @param {DocumentAnnotations} records
   */
  queue(documentId, records) {
    this.#store.queue(documentId, records);
    this.#scheduleWrite();
  }

  /**
   * Writing a large draft takes longer than a frame, so the change does not wait for it: the write runs
   * once after the next frame, for every change queued until then. Whatever relies on the stored draft
   * writes the queue at once first ({@link flush}).
   */
  #scheduleWrite() {
    if (this.#writeScheduled) {
      return;
    }
    this.#writeScheduled = true;
    const token = ++this.#writeToken;
    const write = () => {
      if (token === this.#writeToken) {
        void this.flush();
      }
    };
    this.#requestFrame(() => this.#setTimer(write, 0));
    this.#setTimer(write, DRAFT_WRITE_FALLBACK_MS);
  }

  /**
   * Writes the queued drafts now and tells how it went once they are stored; nothing when none is queued.
   * @returns {Promise<boolean>} settles once every draft write made so far is stored or has failed:
   *   false when one failed
   */
  flush() {
    this.#writeToken++;
    this.#writeScheduled = false;
    const store = this.#store;
    const { written, failed } = store.flush();
    if (failed.length > 0) {
      this.#showNotSaved();
    } else if (written.length > 0 && written.every((documentId) => store.isDraftStored(documentId))) {
      this.#showSaved();
    } else if (written.length > 0) {
      void store
        .settle(written)
        .then(({ failed: lost }) => (lost.length > 0 ? this.#showNotSaved() : this.#showSaved()));
    }
    return store.settle().then(({ failed: lost }) => failed.length === 0 && lost.length === 0);
  }

  /** Whether a draft write is on its way to the store: a window that closes now would lose it. */
  get landing() {
    return this.#store.landing;
  }

  /**
   * Whether a document's records are stored as its draft: false while its write waits or after it failed.
   * @param {string} documentId "" for a document never loaded, which has nothing to store
   * @returns {boolean}
   */
  isStored(documentId) {
    return !documentId || this.#store.isDraftStored(documentId);
  }

  /**
   * Makes sure a document's draft is stored, writing it again when its last write failed, once the
   * writes under way have landed.
   * @param {string} documentId
   * @param {DocumentAnnotations|null} records the document's records, null when it has none yet
   * @returns {Promise<boolean>} whether the draft is stored now
   */
  async store(documentId, records) {
    await this.flush();
    if (this.isStored(documentId)) {
      return true;
    }
    if (!records) {
      return false;
    }
    this.#store.queue(documentId, records);
    await this.flush();
    return this.isStored(documentId);
  }

  /**
   * Deletes a document's draft, with any write of it still queued.
   * @param {string} documentId
   */
  discard(documentId) {
    this.#store.clear(documentId);
  }

  #showSaved() {
    this.#outputs.setStatus(this.#store.persistent ? DRAFT_SAVED : DRAFT_KEPT_IN_PAGE);
  }

  /** The notice, and a status line that no longer tells of an earlier save. */
  #showNotSaved() {
    this.#outputs.showToast(DRAFT_NOT_SAVED);
    this.#outputs.setStatus(DRAFT_NOT_SAVED);
  }
}
