// Scrolls the document area while a text selection is dragged into a band at its top or bottom edge,
// so the browser can extend the selection over the text that scrolls in.

/** Height of the band inside each edge where dragging scrolls, CSS px. */
const EDGE_BAND = 36;
/** Scroll speed gained per pixel of depth into the band, CSS px per frame. */
const SPEED_PER_PX = 0.55;
/** Fastest scroll, CSS px per frame; reached 4 px beyond the area's edge. */
const MAX_SPEED = 22;
/** Only the primary button, alone, drags a selection. */
const PRIMARY_BUTTON_ONLY = 1;
const SELECTING_TOOLS = Object.freeze(["select", "highlight"]);

/**
 * The scroll speed for a pointer at height `y`: negative upwards, 0 outside both bands.
 * @param {number} y client CSS px
 * @param {{ top: number, bottom: number }} area the document area's box
 * @returns {number} CSS px per animation frame
 */
export function autoScrollSpeed(y, { top, bottom }) {
  if (y < top + EDGE_BAND) {
    return -Math.min(MAX_SPEED, (top + EDGE_BAND - y) * SPEED_PER_PX);
  }
  if (y > bottom - EDGE_BAND) {
    return Math.min(MAX_SPEED, (y - (bottom - EDGE_BAND)) * SPEED_PER_PX);
  }
  return 0;
}

/**
 * @typedef {Object} SelectionAutoScrollOptions
 * @property {Document} document
 * @property {HTMLElement} viewerArea
 * @property {() => string} currentTool
 */

export class SelectionAutoScroll {
  /** Pending animation frame, 0 when idle. */
  #frame = 0;

  /** CSS px per frame, negative upwards. */
  #speed = 0;

  #document;

  #viewerArea;

  #currentTool;

  /** @param {SelectionAutoScrollOptions} options */
  constructor({ document, viewerArea, currentTool }) {
    this.#document = document;
    this.#viewerArea = viewerArea;
    this.#currentTool = currentTool;
    document.addEventListener("pointermove", (event) => this.#onPointerMove(event), { passive: true });
    document.addEventListener("pointerup", () => this.stop());
    document.addEventListener("pointercancel", () => this.stop());
    document.defaultView?.addEventListener("blur", () => this.stop());
  }

  /** @returns {number} the current speed, CSS px per frame */
  get speed() {
    return this.#speed;
  }

  stop() {
    if (this.#frame) {
      cancelAnimationFrame(this.#frame);
      this.#frame = 0;
    }
    this.#speed = 0;
  }

  /** @param {PointerEvent} event */
  #onPointerMove(event) {
    const selection = this.#document.getSelection();
    if (
      !SELECTING_TOOLS.includes(this.#currentTool()) ||
      event.buttons !== PRIMARY_BUTTON_ONLY ||
      !selection ||
      selection.isCollapsed
    ) {
      this.stop();
      return;
    }
    const speed = autoScrollSpeed(event.clientY, this.#viewerArea.getBoundingClientRect());
    if (speed === 0) {
      this.stop();
      return;
    }
    this.#speed = speed;
    if (!this.#frame) {
      this.#frame = requestAnimationFrame(() => this.#step());
    }
  }

  #step() {
    this.#frame = 0;
    if (this.#speed === 0) {
      return;
    }
    this.#viewerArea.scrollBy({ top: this.#speed, behavior: "auto" });
    this.#frame = requestAnimationFrame(() => this.#step());
  }
}
