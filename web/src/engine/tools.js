// The engine's drawing tools: settings, tool sets, layer classes, stroke validity and the eraser path.
// Pure data and functions; distances are page-normalised.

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

export const PEN_TOOLS = Object.freeze(["pen", "penSmooth"]);
export const LINE_TOOLS = Object.freeze(["line", "arrow", "doubleArrow", "dashedLine"]);
export const SHAPE_TOOLS = Object.freeze(["rectangle", "ellipse", "filledRectangle", "filledEllipse"]);
export const DRAWING_TOOLS = Object.freeze([...PEN_TOOLS, ...LINE_TOOLS, ...SHAPE_TOOLS, "eraser"]);

/** A pen keeps a point only past this distance from the last one, which bounds stored strokes. */
export const PEN_MIN_STEP = 0.0012;
/** A two-point mark shorter than this is a click, not a mark. */
export const MIN_MARK_LENGTH = 0.002;
/** Smallest eraser radius, so a tiny eraser still reaches thin marks. */
const MIN_ERASER_RADIUS = 0.006;
/** Spacing of eraser samples as a share of the radius, so fast strokes leave no gaps. */
const ERASER_SAMPLE_SPACING = 0.45;

/**
 * The mode classes of a page's annotation canvas and text layer for a tool.
 * @param {string} tool
 * @returns {{ canvas: Record<string, boolean>, textLayer: Record<string, boolean> }}
 */
export function toolModeClasses(tool) {
  const drawing = DRAWING_TOOLS.includes(tool);
  return {
    canvas: {
      "pass-through": !drawing,
      "draw-mode": drawing && tool !== "eraser",
      "eraser-mode": tool === "eraser",
    },
    textLayer: { disabled: drawing, "highlight-mode": tool === "highlight" },
  };
}

/**
 * Whether a finished stroke is worth storing: a pen needs two points, a two-point mark some length.
 * @param {{ type: string, points?: NormalizedPoint[], start?: NormalizedPoint, end?: NormalizedPoint }} record
 */
export function isStorableStroke(record) {
  if (record.type === "pen") {
    return Array.isArray(record.points) && record.points.length >= 2;
  }
  const { start, end } = record;
  return !!start && !!end && Math.hypot(end.x - start.x, end.y - start.y) > MIN_MARK_LENGTH;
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
