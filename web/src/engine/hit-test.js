// The geometry of hit tests: whether a point lies on a polyline, a box's outline, an ellipse, text
// rectangles or a comment's marker, within a tolerance. Each mark type's entry (mark-types.js) picks
// its own; the eraser and comment clicks rely on them.

import {
  ellipseBoundaryDistance,
  isPointList,
  normalizeHighlightRects,
  pointSegmentDistance,
} from "./geometry.js";
import { COMMENT_MARKER_RADIUS, commentMarkerCenter, thicknessRatioOf } from "./mark-style.js";

/** @typedef {import("./geometry.js").NormalizedPoint} NormalizedPoint */
/** @typedef {import("./records.js").Annotation} Annotation */

/** Smallest tolerance around a mark, so thin marks stay easy to reach. */
const MIN_TOLERANCE = 0.008;
/** Tolerance per unit of stroke width ratio: comfortably more than half the drawn width. */
const TOLERANCE_PER_THICKNESS = 2.5;
/** Reach around a comment's anchor (the top-right corner of its last line). */
export const COMMENT_HIT_RADIUS = 0.012;
/** Reach of a click around a comment's drawn marker, in CSS pixels: its radius and its outline's outer half. */
const COMMENT_MARKER_REACH = COMMENT_MARKER_RADIUS + 1;
/** A filled ellipse is found a little outside its edge, in squared normalised radius. */
const FILLED_ELLIPSE_REACH = 1.12;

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
 * An ellipse whose box has no width or no height is drawn as a straight stroke, so it is found along
 * that stroke; any other ellipse by its outline or, filled, by its inside.
 * @param {Annotation} record
 * @param {NormalizedPoint} point
 * @param {number} tolerance
 */
export function hitsEllipse(record, point, tolerance) {
  const { start, end } = record;
  const center = { x: (start.x + end.x) / 2, y: (start.y + end.y) / 2 };
  const radiusX = Math.abs(end.x - start.x) / 2;
  const radiusY = Math.abs(end.y - start.y) / 2;
  if (radiusX === 0 || radiusY === 0) {
    return pointSegmentDistance(point, start, end) <= tolerance;
  }
  if (record.type === "filledEllipse") {
    const nx = (point.x - center.x) / radiusX;
    const ny = (point.y - center.y) / radiusY;
    return nx * nx + ny * ny <= FILLED_ELLIPSE_REACH;
  }
  return ellipseBoundaryDistance(point, center, radiusX, radiusY) <= tolerance;
}

/**
 * @param {Annotation} record
 * @param {NormalizedPoint} point
 * @param {number} tolerance
 */
export function hitsRectangle(record, point, tolerance) {
  const { start, end } = record;
  const x1 = Math.min(start.x, end.x);
  const x2 = Math.max(start.x, end.x);
  const y1 = Math.min(start.y, end.y);
  const y2 = Math.max(start.y, end.y);
  const withinX = point.x >= x1 - tolerance && point.x <= x2 + tolerance;
  const withinY = point.y >= y1 - tolerance && point.y <= y2 + tolerance;
  if (record.type === "filledRectangle") {
    return withinX && withinY;
  }
  const nearHorizontalEdge = Math.abs(point.y - y1) <= tolerance || Math.abs(point.y - y2) <= tolerance;
  const nearVerticalEdge = Math.abs(point.x - x1) <= tolerance || Math.abs(point.x - x2) <= tolerance;
  return (withinX && nearHorizontalEdge) || (withinY && nearVerticalEdge);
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
      point.y <= rect.y + rect.height + tolerance
  );
}

/**
 * The anchor of a comment: the top-right corner of its last line, or null without rectangles.
 * @param {Annotation} record
 * @returns {NormalizedPoint | null}
 */
export function commentAnchor(record) {
  if (!Array.isArray(record.rects)) {
    return null;
  }
  const rects = normalizeHighlightRects(record.rects);
  const last = rects[rects.length - 1];
  return last ? { x: last.x + last.width, y: last.y } : null;
}

/**
 * Whether a point lies on a comment's marker as it is drawn on a page shown `cssWidth` by `cssHeight` CSS
 * pixels. The marker is held inside the page, so near the right or top edge it stands away from the
 * anchor, by more than the anchor's reach on a narrow page.
 * @param {Annotation} record
 * @param {NormalizedPoint} point page-normalised
 * @param {number} cssWidth
 * @param {number} cssHeight
 * @returns {boolean}
 */
export function hitsCommentMarker(record, point, cssWidth, cssHeight) {
  if (record?.type !== "comment" || !Array.isArray(record.rects) || !(cssWidth > 0) || !(cssHeight > 0)) {
    return false;
  }
  const rects = normalizeHighlightRects(record.rects);
  const last = rects[rects.length - 1];
  if (!last) {
    return false;
  }
  const centre = commentMarkerCenter(last, cssWidth, cssHeight);
  return Math.hypot(point.x * cssWidth - centre.x, point.y * cssHeight - centre.y) <= COMMENT_MARKER_REACH;
}
