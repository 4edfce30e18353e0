// The canvas side shared by the mark families: page-normalised points to CSS pixels, and the common
// set-up of a stroked or filled mark.

import { rgba } from "./mark-style.js";

/** @typedef {import("./geometry.js").NormalizedPoint} NormalizedPoint */
/** @typedef {import("./annotation-engine.js").AnnotationPageView} AnnotationPageView */

/**
 * @param {NormalizedPoint} point page-normalised
 * @param {AnnotationPageView} view
 * @returns {NormalizedPoint} CSS pixels
 */
export function toCss(point, view) {
  return { x: point.x * view.cssWidth, y: point.y * view.cssHeight };
}

/**
 * Runs `draw` inside a saved context state with round caps and joins, the record's colour as stroke and
 * fill, and the line width, so no setting leaks to the next record.
 * @param {CanvasRenderingContext2D} ctx
 * @param {{ color?: unknown, opacity?: unknown }} record
 * @param {number} lineWidth CSS px
 * @param {() => void} draw
 */
export function paintStyled(ctx, record, lineWidth, draw) {
  ctx.save();
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.strokeStyle = ctx.fillStyle = rgba(record.color, record.opacity);
  ctx.lineWidth = lineWidth;
  draw();
  ctx.restore();
}
