// When a pen, line or shape stroke is worth storing. Distances are page-normalised.

/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */

/** A pen keeps a point only past this distance from the last one, which bounds stored strokes. */
export const PEN_MIN_STEP = 0.0012;
/** A two-point mark shorter than this is a click, not a mark. */
export const MIN_MARK_LENGTH = 0.002;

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
 * The fields every pen, line and shape record starts with: its type and its appearance from the
 * settings, the width as a share of the page's CSS width so it scales with the zoom.
 * @param {string} type
 * @param {Record<string, any>} settings
 * @param {{ cssWidth: number }} view
 */
export function strokeRecord(type, settings, view) {
  return { type, color: settings.color, opacity: settings.opacity, thicknessRatio: settings.thickness / view.cssWidth };
}

/**
 * The stroke steps of a mark between two points (lines and shapes): made by the tool of the same name,
 * its end follows the pointer.
 * @type {Pick<import("../mark-types.js").MarkType, "begin" | "extend" | "storable">}
 */
export const TWO_POINT_STROKE = Object.freeze({
  begin: ({ tool, point, settings, view }) => ({ ...strokeRecord(tool, settings, view), start: point, end: point }),
  extend: (record, point) => {
    record.end = point;
  },
  storable: isStorableStroke,
});
