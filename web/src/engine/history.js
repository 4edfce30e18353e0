// Undo and redo over whole-document states. The states are immutable snapshots, so the history stores
// them as given and hands them back without copying.

/** States kept, the current one included: the current state and up to 79 steps back. */
export const HISTORY_LIMIT = 80;

/**
 * @template State
 */
export class AnnotationHistory {
  /** @type {State[]} oldest first; the last one is the current state */
  #states = [];

  /** @type {State[]} undone states, the most recently undone last */
  #redoStack = [];

  #limit;

  /**
   * @param {{ initial: State, limit?: number }} options
   */
  constructor({ initial, limit = HISTORY_LIMIT }) {
    this.#limit = limit;
    this.reset(initial);
  }

  /** Starts afresh with one state and nothing to redo. @param {State} state */
  reset(state) {
    this.#states = [state];
    this.#redoStack = [];
  }

  /** @returns {State} */
  get current() {
    return this.#states[this.#states.length - 1];
  }

  get canUndo() {
    return this.#states.length > 1;
  }

  get canRedo() {
    return this.#redoStack.length > 0;
  }

  /** A new change: becomes the current state, drops the oldest beyond the limit and all redo. @param {State} state */
  record(state) {
    this.#states.push(state);
    if (this.#states.length > this.#limit) {
      this.#states.shift();
    }
    this.#redoStack = [];
  }

  /** @returns {State | null} the state now current, or null when there was nothing to undo */
  undo() {
    if (!this.canUndo) {
      return null;
    }
    this.#redoStack.push(/** @type {State} */ (this.#states.pop()));
    return this.current;
  }

  /** @returns {State | null} the state now current, or null when there was nothing to redo */
  redo() {
    const state = this.#redoStack.pop();
    if (state === undefined) {
      return null;
    }
    this.#states.push(state);
    return state;
  }
}
