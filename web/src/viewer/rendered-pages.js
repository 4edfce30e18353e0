// Keeps the set of rendered pages bounded: a long document at a high zoom on a dense display would
// otherwise hold a full-size canvas for every page the user ever scrolled past.

/** Rendered pages kept beyond those near the visible area, for quick scrolling back: with the three to
 * five near pages of a page-wide zoom and the two spare canvases, about the ten backing stores PDF.js's
 * own viewer keeps in all. Each page kept cost about 100 MB of the page process at device pixel ratio 2
 * (its canvas and the compositor's copy), and six held it a third above that viewer. */
export const RETAINED_PAGE_LIMIT = 3;

export class RenderedPages {
  /** Page numbers near the visible area, as the render observer last reported them. */
  #near = new Set();
  /** Rendered page numbers, least recently rendered or approached first. */
  #rendered = new Set();
  #limit;
  /**
   * The page a jump is on its way to, rendered before the view moves (0: none): kept while the pages
   * passed on the way render, or the jump would arrive at a page it had just released.
   */
  #destination = 0;

  /** @param {{ limit?: number }} [options] */
  constructor({ limit = RETAINED_PAGE_LIMIT } = {}) {
    this.#limit = limit;
  }

  /**
   * Records whether a page is near the visible area. A page that comes near counts as recently used.
   * @param {number} pageNumber
   * @param {boolean} near
   */
  setNear(pageNumber, near) {
    if (near && pageNumber === this.#destination) {
      // Arrived: from here on the page is kept or released as any other.
      this.#destination = 0;
    }
    if (!near) {
      this.#near.delete(pageNumber);
      return;
    }
    this.#near.add(pageNumber);
    if (this.#rendered.delete(pageNumber)) {
      this.#rendered.add(pageNumber);
    }
  }

  /**
   * Marks the page a jump goes to, in place of any earlier one, until it comes near.
   * @param {number} pageNumber
   */
  keepDestination(pageNumber) {
    this.#destination = pageNumber;
  }

  /**
   * Records a completed render and says which pages to release to stay within the limit: the least
   * recently used ones that are not near the visible area. Pages near it are never released.
   * @param {number} pageNumber
   * @returns {number[]} pages whose backing stores should be freed
   */
  add(pageNumber) {
    this.#rendered.delete(pageNumber);
    this.#rendered.add(pageNumber);
    const farAway = [...this.#rendered].filter(
      (candidate) => !this.#near.has(candidate) && candidate !== this.#destination,
    );
    const released = farAway
      .filter((candidate) => candidate !== pageNumber)
      .slice(0, Math.max(0, farAway.length - this.#limit));
    for (const candidate of released) {
      this.#rendered.delete(candidate);
    }
    return released;
  }
}
