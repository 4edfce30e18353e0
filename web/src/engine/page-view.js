// A registered page as the engine sees it: its two mark canvases with their contexts, its text layer and
// its displayed size, fixed at registration (a new layout registers new page views). Also where a
// pointer lies on it.

/** @typedef {import("./geometry.js").NormalizedPoint} NormalizedPoint */

/**
 * One registered page. Drawing works in CSS pixels: page-normalised values times cssWidth or cssHeight.
 * @typedef {Object} AnnotationPageView
 * @property {number} pageNumber
 * @property {HTMLCanvasElement} canvas the annotation canvas, scaled to the device pixel ratio
 * @property {CanvasRenderingContext2D} ctx
 * @property {HTMLCanvasElement} highlightCanvas one buffer pixel per CSS pixel
 * @property {CanvasRenderingContext2D} highlightCtx
 * @property {HTMLElement} textLayer
 * @property {number} cssWidth at least 1
 * @property {number} cssHeight at least 1
 * @property {number} deviceRatio at least 1
 * @property {boolean} [released] the viewer gave the page's backing stores back: nothing is drawn until
 *   the page is registered again
 */

/**
 * @typedef {Object} PageViewOptions
 * @property {number} pageNumber
 * @property {HTMLCanvasElement} canvas the annotation canvas
 * @property {HTMLCanvasElement} highlightCanvas
 * @property {HTMLElement} textLayer
 * @property {number} width displayed page width in CSS px
 * @property {number} height displayed page height in CSS px
 */

/**
 * The view of a page, with both canvases shown at the page's displayed size. Their backing stores are
 * given only once the page has something to draw (page-painter.js).
 * @param {PageViewOptions} options
 * @returns {AnnotationPageView}
 */
export function createPageView({ pageNumber, canvas, highlightCanvas, textLayer, width, height }) {
  const deviceRatio = Math.max(1, globalThis.devicePixelRatio || 1);
  const cssWidth = Math.max(1, width);
  const cssHeight = Math.max(1, height);
  for (const element of [canvas, highlightCanvas]) {
    element.style.width = `${cssWidth}px`;
    element.style.height = `${cssHeight}px`;
  }
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext("2d"));
  // In main memory, like the page canvas under it: the styles multiply this canvas into the page, and
  // WebKit draws that blend only while neither canvas is a GPU layer of its own (otherwise the
  // highlights cover the text with their colour where they should tint it).
  const highlightCtx = /** @type {CanvasRenderingContext2D} */ (
    highlightCanvas.getContext("2d", { willReadFrequently: true })
  );
  return { pageNumber, canvas, ctx, highlightCanvas, highlightCtx, textLayer, cssWidth, cssHeight, deviceRatio };
}

/** @param {number} value */
function clampUnit(value) {
  return Math.min(1, Math.max(0, value));
}

/**
 * @param {{ clientX: number, clientY: number }} event
 * @param {HTMLElement} element
 * @returns {NormalizedPoint | null} relative to the element's box on screen; null while the box is empty
 */
export function pointInBox(event, element) {
  const box = element.getBoundingClientRect();
  if (!(box.width > 0) || !(box.height > 0)) {
    return null;
  }
  return { x: (event.clientX - box.left) / box.width, y: (event.clientY - box.top) / box.height };
}

/**
 * @param {{ clientX: number, clientY: number }} event
 * @param {HTMLElement} element
 * @returns {NormalizedPoint} relative to the element's box on screen, clamped to it
 */
export function clampedPointInBox(event, element) {
  const box = element.getBoundingClientRect();
  return {
    x: clampUnit((event.clientX - box.left) / box.width),
    y: clampUnit((event.clientY - box.top) / box.height),
  };
}

/** @param {HTMLCanvasElement} canvas @param {number} pointerId */
export function capturePointer(canvas, pointerId) {
  try {
    canvas.setPointerCapture(pointerId);
  } catch {
    // Without capture the stroke still works while the pointer stays over this page.
  }
}

/** @param {HTMLCanvasElement} canvas @param {number} pointerId */
export function releasePointer(canvas, pointerId) {
  try {
    canvas.releasePointerCapture(pointerId);
  } catch {
    // The capture may already be gone (the pointer left, or the canvas was replaced): nothing to release.
  }
}

/**
 * The engine's input handlers, which the extensions override.
 * @typedef {Object} PageInputTarget
 * @property {(event: PointerEvent, pageNumber: number) => void} onPointerDown
 * @property {(event: PointerEvent, pageNumber: number) => void} onPointerMove
 * @property {(event: PointerEvent, pageNumber: number) => void} onPointerUp a release or a cancel
 * @property {(event: MouseEvent, pageNumber: number, textLayer: HTMLElement) => void} handleTextSelection
 * @property {(event: MouseEvent, pageNumber: number, textLayer: HTMLElement) => void} openCommentAt
 */

/**
 * Sends a page's input to the engine until `signal` aborts: the pointer on its annotation canvas (a
 * release and a cancel alike end a stroke), the mouse on its text layer.
 * @param {AnnotationPageView} view
 * @param {PageInputTarget} engine
 * @param {AbortSignal} signal
 */
function listenToPage({ pageNumber, canvas, textLayer }, engine, signal) {
  canvas.addEventListener("pointerdown", (event) => engine.onPointerDown(event, pageNumber), { signal });
  canvas.addEventListener("pointermove", (event) => engine.onPointerMove(event, pageNumber), { signal });
  canvas.addEventListener("pointerup", (event) => engine.onPointerUp(event, pageNumber), { signal });
  canvas.addEventListener("pointercancel", (event) => engine.onPointerUp(event, pageNumber), { signal });
  const text = { signal };
  textLayer.addEventListener("mouseup", (event) => engine.handleTextSelection(event, pageNumber, textLayer), text);
  textLayer.addEventListener("click", (event) => engine.openCommentAt(event, pageNumber, textLayer), text);
}

/**
 * The registered pages by number, in order of registration, each listened to until it is replaced or
 * the registry is cleared.
 * @extends {Map<number, AnnotationPageView>}
 */
export class PageViews extends Map {
  /** @type {Map<number, AbortController>} */
  #listeners = new Map();

  /**
   * Takes a page view, replacing any earlier view of its page, and sends its input to the engine.
   * @param {AnnotationPageView} view
   * @param {PageInputTarget} engine
   */
  register(view, engine) {
    const { pageNumber } = view;
    this.#listeners.get(pageNumber)?.abort();
    const listeners = new AbortController();
    listenToPage(view, engine, listeners.signal);
    this.#listeners.set(pageNumber, listeners);
    // Delete first so the page takes its place at the end of the registration order.
    this.delete(pageNumber);
    this.set(pageNumber, view);
  }

  /** Forgets every page and stops listening to them. */
  clear() {
    for (const listeners of this.#listeners.values()) {
      listeners.abort();
    }
    this.#listeners.clear();
    super.clear();
  }
}
