// The current document's records and their undo history, in one place: every change goes through here
// and is reported once. The live map holds lists of the store's own over frozen records (records.js),
// so each history state, `getAll` and each report share the records and copy only the lists: a copy
// with the effect of a write to and a read from JSON, without its cost on large documents.

import { AnnotationHistory } from "./history.js";
import { copyAnnotations, pageKey, shareAnnotations, snapshotAnnotations } from "./records.js";

/** @typedef {import("./records.js").Annotation} Annotation */
/** @typedef {import("./records.js").DocumentAnnotations} DocumentAnnotations */

/**
 * One change of the records: the state before and the state now current, both immutable.
 * @typedef {Object} RecordChange
 * @property {Readonly<DocumentAnnotations>} before
 * @property {Readonly<DocumentAnnotations>} after
 */

/**
 * @typedef {Object} RecordStoreOptions
 * @property {(change: RecordChange) => void} [onChange] once after every recorded change, undo and redo
 * @property {number} [historyLimit] states kept, the current one included
 */

export class RecordStore {
  /** @type {DocumentAnnotations} the live records: lists of the store's own over frozen records */
  #live = {};

  /** @type {AnnotationHistory<Readonly<DocumentAnnotations>>} */
  #history;

  /** @type {(change: RecordChange) => void} */
  #onChange;

  /** @param {RecordStoreOptions} [options] */
  constructor({ onChange = () => {}, historyLimit } = {}) {
    this.#onChange = onChange;
    this.#history = new AnnotationHistory({ initial: snapshotAnnotations({}), limit: historyLimit });
  }

  /** The live map. Its lists may be changed in place by callers that record the change with `commit`. */
  get live() {
    return this.#live;
  }

  get canUndo() {
    return this.#history.canUndo;
  }

  get canRedo() {
    return this.#history.canRedo;
  }

  /** @returns {DocumentAnnotations} a copy of the live records: new map and lists, shared frozen records */
  getAll() {
    return shareAnnotations(this.#live);
  }

  /**
   * @param {number} pageNumber
   * @returns {Annotation[]} the live list of the page, or an empty list that belongs to nothing
   */
  page(pageNumber) {
    const list = this.#live[pageKey(pageNumber)];
    return Array.isArray(list) ? list : [];
  }

  /**
   * @param {number} pageNumber
   * @returns {Annotation[]} the live list of the page, created when missing
   */
  ensurePage(pageNumber) {
    const key = pageKey(pageNumber);
    if (!Array.isArray(this.#live[key])) {
      this.#live[key] = [];
    }
    return this.#live[key];
  }

  /**
   * Makes a copy of `map` the live records and starts the history afresh with it. Loading is no change:
   * nothing is reported.
   * @param {unknown} map a missing map, or one that is not a map, counts as empty
   */
  reset(map) {
    this.#live = copyAnnotations(map);
    this.#history.reset(snapshotAnnotations(this.#live));
  }

  /**
   * Appends a record to a page (a copy: the caller's object stays its own) and records the change.
   * @param {number} pageNumber
   * @param {Annotation} record
   */
  add(pageNumber, record) {
    this.ensurePage(pageNumber).push(record);
    this.commit();
  }

  /**
   * Replaces a page's first record that `matches` by what `change` makes of it; a change that gives the
   * same record back is none.
   * @param {number} pageNumber
   * @param {(record: Annotation) => boolean} matches
   * @param {(record: Readonly<Annotation>) => Annotation} change
   * @returns {boolean} whether a record was replaced
   */
  replace(pageNumber, matches, change) {
    const list = this.page(pageNumber);
    const index = list.findIndex(matches);
    if (index < 0) {
      return false;
    }
    const next = change(list[index]);
    if (next === list[index]) {
      return false;
    }
    list[index] = next;
    this.commit();
    return true;
  }

  /**
   * Removes a page's first record that `matches` and records the change.
   * @param {number} pageNumber
   * @param {(record: Annotation) => boolean} matches
   * @returns {boolean} whether a record was removed
   */
  remove(pageNumber, matches) {
    const index = this.page(pageNumber).findIndex(matches);
    if (index < 0) {
      return false;
    }
    this.#removeAt(pageNumber, [index]);
    this.commit();
    return true;
  }

  /**
   * Removes every record of a page that `matches`, at once and without recording it: the removals of an
   * eraser stroke make one change, recorded by `commit` when the stroke ends (or given back by
   * `discardUncommitted`).
   * @param {number} pageNumber
   * @param {(record: Annotation) => boolean} matches
   * @returns {boolean} whether anything was removed
   */
  removeUncommitted(pageNumber, matches) {
    const indices = [];
    this.page(pageNumber).forEach((record, index) => {
      if (matches(record)) {
        indices.push(index);
      }
    });
    this.#removeAt(pageNumber, indices);
    return indices.length > 0;
  }

  /**
   * @param {number} pageNumber
   * @param {number[]} indices ascending, within the page's live list
   */
  #removeAt(pageNumber, indices) {
    const key = pageKey(pageNumber);
    const list = this.#live[key];
    for (let i = indices.length - 1; i >= 0; i--) {
      list.splice(indices[i], 1);
    }
    // A page without records has no key: the map then equals what a draft without it reads back as.
    if (indices.length > 0 && list.length === 0) {
      delete this.#live[key];
    }
  }

  /**
   * Records the live records as a new history state (dropping everything to redo) and reports it. The
   * store's own changes call this; so do callers that changed the live lists in place.
   */
  commit() {
    const before = this.#history.current;
    const after = snapshotAnnotations(this.#live);
    this.#history.record(after);
    this.#live = shareAnnotations(after);
    this.#onChange({ before, after });
  }

  /** Gives back the changes not recorded yet: the live records return to the current state. */
  discardUncommitted() {
    this.#live = shareAnnotations(this.#history.current);
  }

  /** @returns {boolean} whether there was something to undo */
  undo() {
    return this.#restore(this.#history.undo());
  }

  /** @returns {boolean} whether there was something to redo */
  redo() {
    return this.#restore(this.#history.redo());
  }

  /** @param {Readonly<DocumentAnnotations> | null} state */
  #restore(state) {
    if (!state) {
      return false;
    }
    const before = this.#live;
    this.#live = shareAnnotations(state);
    this.#onChange({ before, after: state });
    return true;
  }
}
