// The page's side of the worker that writes the desktop program's drafts (draft-writer-worker.js): a
// write posts the pieces of a draft's text, naming by their place in the key's previous write the pieces
// that did not change, so the page copies only what changed and never the whole draft.

/**
 * What the page posts for one write: `pieces` null removes the draft; a number stands for the piece at
 * that place in the key's previous write. A write with much new text comes in several messages, one a
 * turn: all but the last carry `more` (and only their key and pieces), and the write's pieces are theirs
 * and the last one's in order.
 * @typedef {Object} DraftWriteMessage
 * @property {number} [id]
 * @property {string} [ipcBaseUrl] the command channel's address, ending in "/"
 * @property {string} key
 * @property {Array<string | number> | null} pieces
 * @property {true} [more]
 */

/**
 * New text one message carries at most, in UTF-16 code units: a whole 20 MB draft in one message (the
 * first write after an open, when the worker holds none of its pieces) held the page for a quarter second.
 */
export const DRAFT_MESSAGE_CHARS = 2 ** 20;

/** Every write, waiting or later, once the worker itself has failed (it could not load, for example). */
export const DRAFT_WRITER_STOPPED = "O programa parou de gravar as anotações.";

/**
 * @typedef {Object} MessageWorker
 * @property {(message: DraftWriteMessage) => void} postMessage
 * @property {(type: "message" | "error" | "messageerror", listener: (event: any) => void) => void} addEventListener
 */

export class WorkerDraftWriter {
  /** @type {MessageWorker} */
  #worker;

  #ipcBaseUrl;

  #nextId = 1;

  /** Writes posted and not answered yet, by id. @type {Map<number, { resolve: () => void, reject: (error: unknown) => void }>} */
  #waiting = new Map();

  /** Each key's last posted pieces: the place of each piece, by its text. @type {Map<string, Map<string, number>>} */
  #lastPieces = new Map();

  #stopped = false;

  /** Messages waiting for the later turns of a write posted in several. @type {DraftWriteMessage[]} */
  #outbox = [];

  #posting = false;

  #nextTurn;

  /**
   * @param {{ worker: MessageWorker, ipcBaseUrl: string, nextTurn?: (callback: () => void) => void }} options
   *   the worker running draft-writer-worker.js, the command channel's address, and how to wait a turn
   */
  constructor({ worker, ipcBaseUrl, nextTurn = (callback) => setTimeout(callback, 0) }) {
    this.#worker = worker;
    this.#ipcBaseUrl = ipcBaseUrl;
    this.#nextTurn = nextTurn;
    worker.addEventListener("message", (event) => this.#answer(event.data));
    worker.addEventListener("error", (event) => this.#stop(event));
    worker.addEventListener("messageerror", (event) => this.#stop(event));
  }

  /**
   * Writes the concatenation of `pieces` as the draft under `key`.
   * @param {string} key
   * @param {string[]} pieces
   * @returns {Promise<void>} settles once the draft is on disk; rejects with the program's message
   */
  write(key, pieces) {
    const previous = this.#lastPieces.get(key);
    /** @type {Map<string, number>} */
    const places = new Map();
    const posted = pieces.map((piece, place) => {
      places.set(piece, place);
      return previous?.get(piece) ?? piece;
    });
    return this.#post(key, posted, places);
  }

  /**
   * @param {string} key
   * @returns {Promise<void>} settles once the draft is removed from disk
   */
  remove(key) {
    return this.#post(key, null, null);
  }

  /**
   * @param {string} key
   * @param {Array<string | number> | null} pieces
   * @param {Map<string, number> | null} places
   * @returns {Promise<void>}
   */
  #post(key, pieces, places) {
    if (this.#stopped) {
      return Promise.reject(DRAFT_WRITER_STOPPED);
    }
    // The worker takes the pieces as the key's last when the message arrives: so does the page as it posts.
    if (places) {
      this.#lastPieces.set(key, places);
    } else {
      this.#lastPieces.delete(key);
    }
    const id = this.#nextId++;
    return new Promise((resolve, reject) => {
      this.#waiting.set(id, { resolve, reject });
      const slices = pieces ? sliced(pieces) : [null];
      const last = slices.length - 1;
      this.#outbox.push(
        ...slices.map((slice, index) =>
          index < last
            ? { key, pieces: slice, more: /** @type {const} */ (true) }
            : { id, ipcBaseUrl: this.#ipcBaseUrl, key, pieces: slice },
        ),
      );
      if (!this.#posting) {
        this.#postOutbox();
      }
    });
  }

  /** Posts the waiting messages in order, a message that leaves more of its write behind ending the turn. */
  #postOutbox() {
    this.#posting = true;
    while (this.#outbox.length > 0) {
      const message = /** @type {DraftWriteMessage} */ (this.#outbox.shift());
      this.#worker.postMessage(message);
      if (message.more) {
        this.#nextTurn(() => this.#postOutbox());
        return;
      }
    }
    this.#posting = false;
  }

  /** @param {{ id: number, error?: unknown }} answer */
  #answer({ id, error }) {
    const write = this.#waiting.get(id);
    this.#waiting.delete(id);
    if (error !== undefined) {
      write?.reject(error);
    } else {
      write?.resolve();
    }
  }

  /**
   * The worker failed and will answer nothing more: every write waiting for it, and every later one, fails.
   * @param {unknown} event
   */
  #stop(event) {
    console.error("WorkerDraftWriter", event);
    this.#stopped = true;
    const waiting = [...this.#waiting.values()];
    this.#waiting.clear();
    for (const write of waiting) {
      write.reject(DRAFT_WRITER_STOPPED);
    }
  }
}

/**
 * A write's pieces cut where the new text since the cut before reaches {@link DRAFT_MESSAGE_CHARS}.
 * @param {Array<string | number>} pieces
 * @returns {Array<Array<string | number>>}
 */
function sliced(pieces) {
  const slices = [[]];
  let chars = 0;
  for (const piece of pieces) {
    if (typeof piece === "string" && chars > 0 && chars + piece.length > DRAFT_MESSAGE_CHARS) {
      slices.push([]);
      chars = 0;
    }
    slices[slices.length - 1].push(piece);
    chars += typeof piece === "string" ? piece.length : 0;
  }
  return slices;
}

/**
 * Starts the worker that writes drafts over the program's command channel.
 * @param {{ ipcBaseUrl: string }} bridge
 * @returns {WorkerDraftWriter}
 */
export function startDraftWriter({ ipcBaseUrl }) {
  const worker = new Worker(new URL("./draft-writer-worker.js", import.meta.url), { type: "module" });
  return new WorkerDraftWriter({ worker, ipcBaseUrl });
}
