// The blurred patches of one page view, kept between draws. A page is drawn again at every pointer
// move of a stroke and at every change of its marks; blurring the page image each time made a page
// with a large blur box slow to draw on. A patch is computed once per box, radius, size of the page
// and page image, and reused until one of them changes or the page image is drawn anew.

/** @typedef {import("./blur-patch.js").BlurredPatch} BlurredPatch */
/** @typedef {import("./blur-geometry.js").SourceRegion} SourceRegion */

/**
 * @typedef {Object} CachedPatch
 * @property {BlurredPatch} patch
 * @property {SourceRegion} region the part of the page image it was cut from
 */

/** Gives a patch's backing store back at once. @param {CachedPatch} entry */
function freePatch({ patch }) {
  patch.canvas.width = patch.canvas.height = 0;
}

export class BlurPatchCache {
  /** @type {CanvasImageSource | null} */
  #source = null;

  /** What the patches were made from: the page image's pixel size and the page's CSS size. */
  #sourceKey = "";

  /** Patches used by the draw under way (or the last one). @type {Map<string, CachedPatch>} */
  #current = new Map();

  /** Patches of the draw before, kept until the draw under way ends. @type {Map<string, CachedPatch>} */
  #previous = new Map();

  /**
   * Starts a draw of the whole page: patches it does not use are freed when it ends, so boxes that
   * were erased, moved or resized do not hold memory.
   */
  beginDraw() {
    for (const entry of this.#previous.values()) {
      freePatch(entry);
    }
    this.#previous = this.#current;
    this.#current = new Map();
  }

  /** Ends a draw of the whole page, freeing the patches it did not use. */
  endDraw() {
    for (const entry of this.#previous.values()) {
      freePatch(entry);
    }
    this.#previous = new Map();
  }

  /**
   * The patch of a box, made by `make` when no patch of the same box, radius and page image is kept.
   * @param {HTMLCanvasElement} source the page image
   * @param {{ cssWidth: number, cssHeight: number }} page
   * @param {{ x: number, y: number, pixelWidth: number, pixelHeight: number }} box CSS px
   * @param {number} radius CSS px
   * @param {() => CachedPatch} make
   * @returns {CachedPatch}
   */
  patchFor(source, page, box, radius, make) {
    const sourceKey = `${source.width}x${source.height}@${page.cssWidth}x${page.cssHeight}`;
    if (source !== this.#source || sourceKey !== this.#sourceKey) {
      this.clear();
      this.#source = source;
      this.#sourceKey = sourceKey;
    }
    const key = `${box.x},${box.y},${box.pixelWidth},${box.pixelHeight},${radius}`;
    let entry = this.#current.get(key) ?? this.#previous.get(key);
    if (!entry) {
      entry = make();
    }
    this.#previous.delete(key);
    this.#current.set(key, entry);
    return entry;
  }

  /** Forgets every patch: the page image has been drawn anew, or freed. */
  clear() {
    for (const entry of [...this.#current.values(), ...this.#previous.values()]) {
      freePatch(entry);
    }
    this.#current = new Map();
    this.#previous = new Map();
    this.#source = null;
    this.#sourceKey = "";
  }
}
