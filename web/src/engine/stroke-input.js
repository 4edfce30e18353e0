// Pointer input shared by the engine's extension tools: the layer classes of a drawing tool, and the
// start and end of a record in progress with pointer capture.

/** @typedef {import("./annotation-engine.js").AnnotationManager} AnnotationManager */
/** @typedef {import("./annotation-engine.js").AnnotationPageView} AnnotationPageView */
/** @typedef {import("./records.js").Annotation} Annotation */

/** Classes of a tool that draws: the canvas takes the pointer, the text cannot be selected. */
const DRAW_MODE = Object.freeze({
  canvas: Object.freeze({ "pass-through": false, "draw-mode": true, "eraser-mode": false }),
  textLayer: Object.freeze({ disabled: true, "highlight-mode": false }),
});

/**
 * Gives a page view the classes of a drawing tool.
 * @param {AnnotationPageView} view
 */
export function applyDrawMode(view) {
  for (const [name, on] of Object.entries(DRAW_MODE.canvas)) {
    view.canvas.classList.toggle(name, on);
  }
  for (const [name, on] of Object.entries(DRAW_MODE.textLayer)) {
    view.textLayer?.classList.toggle(name, on);
  }
}

/**
 * Makes `record` the engine's record in progress on the view's page, replacing (and losing) any other,
 * captures the pointer so the stroke stays on this page, and draws.
 * @param {AnnotationManager} engine
 * @param {PointerEvent} event
 * @param {AnnotationPageView} view
 * @param {Annotation & { pageNumber: number }} record
 */
export function beginRecord(engine, event, view, record) {
  const dropped = engine.drawing;
  engine.drawing = record;
  try {
    view.canvas.setPointerCapture(event.pointerId);
  } catch {
    // Without capture the stroke still works while the pointer stays over this page.
  }
  if (dropped && dropped.pageNumber !== view.pageNumber) {
    engine.renderPage(dropped.pageNumber);
  }
  engine.renderPage(view.pageNumber);
}

/**
 * Ends the record in progress: releases the pointer and hands the record back without its
 * `pageNumber`, leaving none in progress.
 * @param {AnnotationManager} engine
 * @param {PointerEvent} event
 * @param {AnnotationPageView} view
 * @returns {Annotation}
 */
export function takeRecord(engine, event, view) {
  try {
    view.canvas.releasePointerCapture(event.pointerId);
  } catch {
    // The capture may already be gone (the pointer left, or the canvas was replaced): nothing to release.
  }
  const { pageNumber: _inProgress, ...record } = /** @type {Annotation & { pageNumber: number }} */ (engine.drawing);
  engine.drawing = null;
  return record;
}

/**
 * Stores a finished record on its page and commits it, or, when it is not worth keeping, draws the
 * page again so that its preview disappears.
 * @param {AnnotationManager} engine
 * @param {number} pageNumber
 * @param {Annotation} record
 * @param {boolean} storable
 */
export function finishRecord(engine, pageNumber, record, storable) {
  if (storable) {
    engine.ensurePageAnnotations(pageNumber).push(record);
    engine.commit();
  } else {
    engine.renderPage(pageNumber);
  }
}
