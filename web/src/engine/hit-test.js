// Hit tests shared by several mark types: the tolerance of a stroked mark, and whether a point lies
// on a polyline or in text rectangles. Each type's entry (mark-types.js) says how it is found.

import { isPointList, pointSegmentDistance } from "./geometry.js";
import { thicknessRatioOf } from "./mark-style.js";

/** @typedef {import("./geometry.js").NormalizedPoint} NormalizedPoint */
/** @typedef {import("./records.js").Annotation} Annotation */

/** Smallest tolerance around a mark, so thin marks stay easy to reach. */
const MIN_TOLERANCE = 0.008;
/** Tolerance per unit of stroke width ratio: comfortably more than half the drawn width. */
const TOLERANCE_PER_THICKNESS = 2.5;

/**
 * The tolerance of a stroked mark: comfortably more than half its drawn width, never below a floor, or
 * the caller's reach (the eraser's radius) when that is larger.
 * @param {{ thicknessRatio?: unknown }} record
 * @param {number} [extraTolerance]
 */
export function baseTolerance(record, extraTolerance = 0) {
  return Math.max(MIN_TOLERANCE, TOLERANCE_PER_THICKNESS * thicknessRatioOf(record), extraTolerance);
}

/**
 * Whether a point lies within the tolerance of any segment of a record's `points` (fewer than two
 * points are never found).
 * @param {{ points?: unknown }} record
 * @param {NormalizedPoint} point
 * @param {number} tolerance
 */
export function hitsPolyline(record, point, tolerance) {
  const { points } = record;
  if (!isPointList(points, 2)) {
    return false;
  }
  for (let i = 1; i < points.length; i++) {
    if (pointSegmentDistance(point, points[i - 1], points[i]) <= tolerance) {
      return true;
    }
  }
  return false;
}

/**
 * @param {Annotation} record
 * @param {NormalizedPoint} point
 * @param {number} tolerance
 */
export function hitsTextRects(record, point, tolerance) {
  if (!Array.isArray(record.rects)) {
    return false;
  }
  return record.rects.some(
    (rect) =>
      typeof rect === "object" &&
      rect !== null &&
      point.x >= rect.x - tolerance &&
      point.x <= rect.x + rect.width + tolerance &&
      point.y >= rect.y - tolerance &&
      point.y <= rect.y + rect.height + tolerance,
  );
}
