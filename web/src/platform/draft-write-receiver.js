// The worker's side of the draft writes (see draft-writer.js): puts each write's value together from the
// pieces it sends and those of the key's previous write it names, and makes the program's draft command.

import { storeDraft } from "./draft-commands.js";

/** @typedef {import("./draft-writer.js").DraftWriteMessage} DraftWriteMessage */
/** @typedef {import("./shell.js").ShellBridge} ShellBridge */

/**
 * The answer to one write: its id, with the failure's text when it failed.
 * @typedef {{ id: number, error?: string }} DraftWriteAnswer
 */

/**
 * @typedef {(bridge: Pick<ShellBridge, "ipcBaseUrl">, command: string, args?: Record<string, unknown>, options?: { textBody?: string }) => Promise<unknown>} InvokeThrough
 */

export class DraftWriteReceiver {
  /** The pieces of each key's last write. @type {Map<string, string[]>} */
  #lastPieces = new Map();

  /** The pieces of a write coming in several messages, by key, until its last message. @type {Map<string, Array<string | number>>} */
  #arriving = new Map();

  /** @type {InvokeThrough} */
  #invokeThrough;

  /** @param {{ invokeThrough: InvokeThrough }} options how a page command is made from here */
  constructor({ invokeThrough }) {
    this.#invokeThrough = invokeThrough;
  }

  /**
   * Makes one write. Its value is put together at once, in the order the writes arrive, which is the
   * order the page sent them in, so both sides mean the same pieces by a place.
   * @param {DraftWriteMessage} message
   * @returns {Promise<DraftWriteAnswer | null>} once the program has answered; null at once for a message
   *   that only brings pieces of a write whose last message is still to come
   */
  receive({ id = 0, ipcBaseUrl = "", key, pieces, more }) {
    const arrived = this.#arriving.get(key) ?? [];
    if (more && pieces) {
      this.#arriving.set(key, [...arrived, ...pieces]);
      return Promise.resolve(null);
    }
    this.#arriving.delete(key);
    /** @type {string | null} */
    let value;
    try {
      value = this.#takeValue(key, pieces && [...arrived, ...pieces]);
    } catch (error) {
      return Promise.resolve({ id, error: failureText(error) });
    }
    const invoke = (command, args, options) => this.#invokeThrough({ ipcBaseUrl }, command, args, options);
    return storeDraft(invoke, key, value).then(
      () => ({ id }),
      (error) => ({ id, error: failureText(error) }),
    );
  }

  /**
   * The value of a write, the pieces it names taken from the key's previous write; its pieces become the
   * key's last.
   * @param {string} key
   * @param {Array<string | number> | null} pieces
   * @returns {string | null} null for a removal
   */
  #takeValue(key, pieces) {
    if (pieces === null) {
      this.#lastPieces.delete(key);
      return null;
    }
    const previous = this.#lastPieces.get(key) ?? [];
    const whole = pieces.map((piece) => {
      if (typeof piece === "string") {
        return piece;
      }
      // Never missing while both sides follow the same writes; if it were, writing the rest would store
      // a broken draft over a good one.
      if (typeof previous[piece] !== "string") {
        throw new Error(`A gravação de ${key} usa uma parte que a anterior não tem.`);
      }
      return previous[piece];
    });
    this.#lastPieces.set(key, whole);
    return whole.join("");
  }
}

/**
 * The program's refusals are its message; anything else crosses back to the page as its text.
 * @param {unknown} error
 * @returns {string}
 */
function failureText(error) {
  return typeof error === "string" ? error : String(error);
}
