// Page canvases given back by far-away pages, kept with their backing stores for the next pages of the same
// size. A new backing store costs more than drawing a simple page into it: its memory is faulted in on the
// first fill, and the browser makes fresh buffers to hand each new canvas to the compositor.

/** Canvases kept at most: a quick scroll renders one or two pages while it releases one or two. */
export const SPARE_CANVAS_LIMIT = 2;

export class SpareCanvases {
  /** @type {HTMLCanvasElement[]} */
  #canvases = [];
  #limit;

  /** @param {{ limit?: number }} [options] */
  constructor({ limit = SPARE_CANVAS_LIMIT } = {}) {
    this.#limit = limit;
  }

  /**
   * Keeps a canvas that left its page, unless enough are kept already.
   * @param {HTMLCanvasElement} canvas detached from the document
   * @returns {boolean} whether it was kept; a canvas not kept is the caller's to free
   */
  keep(canvas) {
    if (this.#canvases.length >= this.#limit || canvas.width === 0 || canvas.height === 0) {
      return false;
    }
    this.#canvases.push(canvas);
    return true;
  }

  /**
   * Takes a kept canvas whose backing store has the given size.
   * @param {number} width device px
   * @param {number} height device px
   * @returns {HTMLCanvasElement|null}
   */
  take(width, height) {
    const index = this.#canvases.findIndex((canvas) => canvas.width === width && canvas.height === height);
    return index === -1 ? null : this.#canvases.splice(index, 1)[0];
  }

  /** Frees every kept canvas's backing store and forgets them. */
  clear() {
    for (const canvas of this.#canvases) {
      canvas.width = 0;
      canvas.height = 0;
    }
    this.#canvases = [];
  }
}
