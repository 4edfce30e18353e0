// Marks the controller's transitions (an open, a tab switch, a tab close: one at a time) and lets the
// work that must not overlap one wait for its end.

export class TransitionGate {
  /**
   * The running transition: `ended` settles when `end()` is called. Null while none runs.
   * @type {{ ended: Promise<void>, settle: () => void }|null}
   */
  #current = null;

  /** @returns {boolean} whether a transition runs */
  get running() {
    return this.#current !== null;
  }

  /** Marks a transition running. Only one runs at a time: its waiters would otherwise never wake. */
  begin() {
    if (this.#current) {
      throw new Error("TransitionGate.begin: a transition is already running.");
    }
    /** @type {() => void} */
    let settle = () => {};
    const ended = new Promise((resolve) => {
      settle = resolve;
    });
    this.#current = { ended, settle };
  }

  /** Ends the running transition and wakes its waiters; nothing when none runs. */
  end() {
    const current = this.#current;
    this.#current = null;
    current?.settle();
  }

  /**
   * Runs `step` once no transition runs, in the same turn as that check: a step that begins a
   * transition has marked it before any other waiter woken by the same end looks, so they never
   * overlap. Always waits at least one turn. Work that a running transition awaits must not come here:
   * it would wait for its own end.
   * @template T
   * @param {() => T} step
   * @returns {Promise<Awaited<T>>}
   */
  async whenIdle(step) {
    do {
      await this.#current?.ended;
    } while (this.#current);
    return step();
  }
}
