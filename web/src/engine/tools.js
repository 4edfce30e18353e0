// The engine's tools: settings, which tools draw, their layer classes, and the eraser's reach and path.
// Pure data and functions; distances are page-normalised. What each drawing tool makes is its mark
// type's entry (mark-types.js).

import { markTypeForTool } from "./mark-types.js";

/** @typedef {import("./geometry.js").NormalizedPoint} NormalizedPoint */

/**
 * @typedef {Object} EngineSettings
 * @property {string} tool
 * @property {string} color
 * @property {number} opacity
 * @property {number} thickness CSS px
 * @property {number} penSmoothing
 * @property {number} eraserSize CSS px
 */

/** @type {Readonly<EngineSettings>} */
export const DEFAULTS = Object.freeze({
  tool: "select",
  color: "#ffd84d",
  opacity: 0.55,
  thickness: 3,
  penSmoothing: 0.62,
  eraserSize: 18,
});

/** The tool that removes marks instead of making one. */
export const ERASER_TOOL = "eraser";

/** Smallest eraser radius, so a tiny eraser still reaches thin marks. */
const MIN_ERASER_RADIUS = 0.006;
/** Spacing of eraser samples as a share of the radius, so fast strokes leave no gaps. */
const ERASER_SAMPLE_SPACING = 0.45;

/**
 * Whether a tool takes the pointer on the pages: the eraser and the tool of every registered mark type.
 * @param {string} tool
 */
export function isDrawingTool(tool) {
  return tool === ERASER_TOOL || markTypeForTool(tool) !== undefined;
}

/**
 * The mode classes of a page's annotation canvas and text layer for a tool.
 * @param {string} tool
 * @returns {{ canvas: Record<string, boolean>, textLayer: Record<string, boolean> }}
 */
export function toolModeClasses(tool) {
  const drawing = isDrawingTool(tool);
  return {
    canvas: {
      "pass-through": !drawing,
      "draw-mode": drawing && tool !== ERASER_TOOL,
      "eraser-mode": tool === ERASER_TOOL,
    },
    textLayer: { disabled: drawing, "highlight-mode": tool === "highlight" },
  };
}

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
