// The PDF library's worker, shared by the documents the viewer loads one after another, and replaced by a
// fresh one from time to time. In WebKit's page process a worker that has loaded a document keeps about a
// megabyte of it after the document is destroyed (a 36-page manual loaded and destroyed 200 times in one
// worker: 0.8 MiB a load, 124 MiB in all, every bit of it given back when that worker ended; the page's own
// heap stayed flat, also after a forced collection). So one worker loads at most `WORKER_DOCUMENT_LIMIT`
// documents: the next goes to a fresh worker, started in advance, and the old one ends as soon as the last
// of its documents is destroyed. With no document open (the welcome screen), a worker that has served ends
// too, and a fresh one waits for the next file.

/** Documents one worker loads before a fresh one takes over. */
export const WORKER_DOCUMENT_LIMIT = 10;

/**
 * The part of PDF.js's `PDFWorker` used here.
 * @typedef {{ destroyed: boolean, destroy(): void }} LibraryWorker
 */

/**
 * One worker and the documents it serves.
 * @typedef {Object} WorkerTurn
 * @property {LibraryWorker} worker
 * @property {number} loads documents given to it so far
 * @property {Set<object>} live loading tasks given to it and not destroyed yet
 * @property {boolean} retired takes no more documents; ends once `live` is empty
 */

export class PdfWorkers {
  /** @type {() => LibraryWorker|null} */
  #createWorker;
  #limit;
  /** The worker that takes the next document. @type {WorkerTurn|null} */
  #current = null;
  /** Started in advance for when the current one has served its documents. @type {WorkerTurn|null} */
  #next = null;
  /** @type {WeakMap<object, WorkerTurn>} */
  #turnOfTask = new WeakMap();
  /** Every worker started and not ended yet. @type {Set<WorkerTurn>} */
  #runningTurns = new Set();

  /**
   * @param {{ createWorker: () => LibraryWorker|null, limit?: number }} options `createWorker` starts a
   *   worker, or answers null when the library is missing
   */
  constructor({ createWorker, limit = WORKER_DOCUMENT_LIMIT }) {
    this.#createWorker = createWorker;
    this.#limit = limit;
  }

  /** Starts a worker unless a usable one waits already: starting one takes longer than most documents. */
  warm() {
    if (!this.#usable(this.#current)) {
      this.#current = this.#start();
    }
  }

  /**
   * Starts loading a document in the worker whose turn it is.
   * @template {object} T
   * @param {(worker: LibraryWorker|undefined) => T} startLoading makes the loading task with the worker
   *   (undefined when the library is missing, so that the library reports that itself)
   * @returns {T} the loading task; {@link released} must hear of it once it is destroyed
   */
  load(startLoading) {
    const turn = this.#turnForLoad();
    const task = startLoading(turn?.worker);
    if (turn) {
      turn.loads++;
      turn.live.add(task);
      this.#turnOfTask.set(task, turn);
      if (turn.loads >= this.#limit && !this.#usable(this.#next)) {
        this.#next = this.#start();
      }
    }
    return task;
  }

  /**
   * A loading task given out by {@link load} is destroyed: a retired worker with no document left ends.
   * @param {object|null|undefined} task
   */
  released(task) {
    const turn = task ? this.#turnOfTask.get(task) : undefined;
    if (!turn) {
      return;
    }
    this.#turnOfTask.delete(task);
    turn.live.delete(task);
    this.#endWhenDone(turn);
  }

  /**
   * No document is open any more: a worker that has served ends once its documents are destroyed, and a
   * fresh one is started for the next file.
   */
  rest() {
    const current = this.#current;
    if (current && (current.loads > 0 || !this.#usable(current))) {
      this.#retire(current);
      this.#current = this.#usable(this.#next) ? this.#next : null;
      this.#next = null;
    }
    this.warm();
  }

  /** @returns {number} workers running now (the current, one started in advance, retired ones still serving) */
  get running() {
    return this.#runningTurns.size;
  }

  /** @returns {WorkerTurn|null} */
  #turnForLoad() {
    if (this.#usable(this.#current) && /** @type {WorkerTurn} */ (this.#current).loads < this.#limit) {
      return this.#current;
    }
    if (this.#current) {
      this.#retire(this.#current);
    }
    this.#current = this.#usable(this.#next) ? this.#next : this.#start();
    this.#next = null;
    return this.#current;
  }

  /** @returns {WorkerTurn|null} */
  #start() {
    const worker = this.#createWorker();
    if (!worker) {
      return null;
    }
    const turn = { worker, loads: 0, live: new Set(), retired: false };
    this.#runningTurns.add(turn);
    return turn;
  }

  /** @param {WorkerTurn|null} turn */
  #usable(turn) {
    return turn !== null && !turn.retired && !turn.worker.destroyed;
  }

  /** @param {WorkerTurn} turn */
  #retire(turn) {
    turn.retired = true;
    this.#endWhenDone(turn);
  }

  /** @param {WorkerTurn} turn */
  #endWhenDone(turn) {
    if (!turn.retired || turn.live.size > 0) {
      return;
    }
    this.#runningTurns.delete(turn);
    if (!turn.worker.destroyed) {
      turn.worker.destroy();
    }
  }
}
