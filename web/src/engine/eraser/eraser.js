// The eraser: the tool that removes marks instead of making one. A stroke tests points along its path,
// spaced well within its radius, and removes every record whose type's hit test (mark-types.js) finds
// it there; the engine runs the stroke (its `eraseAlongPath` and `eraseAt`) and commits what a stroke
// removed as one history step when it ends. Pure numbers; distances are page-normalised.

/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */

/**
 * The eraser stroke in progress.
 * @typedef {Object} EraserStroke
 * @property {number} pageNumber
 * @property {number} pointerId the pointer that began it
 * @property {NormalizedPoint} lastPoint
 * @property {boolean} changed whether the stroke has removed anything
 */

/** The tool that removes marks instead of making one. */
export const ERASER_TOOL = "eraser";

/** Smallest eraser radius, so a tiny eraser still reaches thin marks. */
const MIN_ERASER_RADIUS = 0.006;
/** Spacing of eraser samples as a share of the radius, so fast strokes leave no gaps. */
const ERASER_SAMPLE_SPACING = 0.45;

/**
 * Eraser radius: its size in CSS px as a share of the page's larger side.
 * @param {number} eraserSize
 * @param {number} cssWidth
 * @param {number} cssHeight
 */
export function eraserRadius(eraserSize, cssWidth, cssHeight) {
  return Math.max(MIN_ERASER_RADIUS, eraserSize / Math.max(cssWidth, cssHeight));
}

/**
 * Points at which the eraser tests along a path, both ends included (a path of length 0 gives its one
 * spot twice).
 * @param {NormalizedPoint} start
 * @param {NormalizedPoint} end
 * @param {number} radius
 * @returns {NormalizedPoint[]}
 */
export function eraserSamples(start, end, radius) {
  const length = Math.hypot(end.x - start.x, end.y - start.y);
  const steps = Math.max(1, Math.ceil(length / (ERASER_SAMPLE_SPACING * radius)));
  const samples = [];
  for (let i = 0; i <= steps; i++) {
    samples.push({ x: start.x + ((end.x - start.x) * i) / steps, y: start.y + ((end.y - start.y) * i) / steps });
  }
  return samples;
}
