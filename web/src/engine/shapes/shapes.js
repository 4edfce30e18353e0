// Shapes: "rectangle", "filledRectangle", "ellipse" and "filledEllipse", each made by the tool of the
// same name by dragging its box from `start` to `end`. An outlined shape has no fill, a filled one no
// border, on screen and in the marked copy alike.

import { ellipseBoundaryDistance, isPoint, pointSegmentDistance, rectFromAnnotation } from "../geometry.js";
import { baseTolerance } from "../hit-test.js";
import { lineWidthFor } from "../mark-style.js";
import { paintStyled, toCss } from "../canvas-paint.js";
import { TWO_POINT_STROKE } from "../strokes/stroke-rules.js";

/** @typedef {import("../mark-types.js").MarkType} MarkType */
/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */

const FULL_TURN = 2 * Math.PI;
/** A filled ellipse is found a little outside its edge, in squared normalised radius. */
const FILLED_ELLIPSE_REACH = 1.12;

export const SHAPE_TOOLS = Object.freeze(["rectangle", "ellipse", "filledRectangle", "filledEllipse"]);

/** Each shape type: its outline and whether it is filled. */
const SHAPE_KINDS = Object.freeze({
  rectangle: { ellipse: false, filled: false },
  ellipse: { ellipse: true, filled: false },
  filledRectangle: { ellipse: false, filled: true },
  filledEllipse: { ellipse: true, filled: true },
});

/**
 * An ellipse whose box has no width or no height is drawn as a straight stroke, so it is found along
 * that stroke; any other ellipse by its outline or, filled, by its inside.
 * @param {{ start: NormalizedPoint, end: NormalizedPoint }} record
 * @param {NormalizedPoint} point
 * @param {number} tolerance
 * @param {boolean} filled
 */
function hitsEllipse(record, point, tolerance, filled) {
  const { start, end } = record;
  const center = { x: (start.x + end.x) / 2, y: (start.y + end.y) / 2 };
  const radiusX = Math.abs(end.x - start.x) / 2;
  const radiusY = Math.abs(end.y - start.y) / 2;
  if (radiusX === 0 || radiusY === 0) {
    return pointSegmentDistance(point, start, end) <= tolerance;
  }
  if (filled) {
    const nx = (point.x - center.x) / radiusX;
    const ny = (point.y - center.y) / radiusY;
    return nx * nx + ny * ny <= FILLED_ELLIPSE_REACH;
  }
  return ellipseBoundaryDistance(point, center, radiusX, radiusY) <= tolerance;
}

/**
 * @param {{ start: NormalizedPoint, end: NormalizedPoint }} record
 * @param {NormalizedPoint} point
 * @param {number} tolerance
 * @param {boolean} filled
 */
function hitsRectangle(record, point, tolerance, filled) {
  const { start, end } = record;
  const x1 = Math.min(start.x, end.x);
  const x2 = Math.max(start.x, end.x);
  const y1 = Math.min(start.y, end.y);
  const y2 = Math.max(start.y, end.y);
  const withinX = point.x >= x1 - tolerance && point.x <= x2 + tolerance;
  const withinY = point.y >= y1 - tolerance && point.y <= y2 + tolerance;
  if (filled) {
    return withinX && withinY;
  }
  const nearHorizontalEdge = Math.abs(point.y - y1) <= tolerance || Math.abs(point.y - y2) <= tolerance;
  const nearVerticalEdge = Math.abs(point.x - x1) <= tolerance || Math.abs(point.x - x2) <= tolerance;
  return (withinX && nearHorizontalEdge) || (withinY && nearVerticalEdge);
}

/** @param {{ start?: unknown, end?: unknown }} record */
const hasEnds = (record) => isPoint(record.start) && isPoint(record.end);

/**
 * @param {keyof typeof SHAPE_KINDS} type
 * @returns {MarkType}
 */
function shapeMark(type) {
  const { ellipse, filled } = SHAPE_KINDS[type];
  const hits = ellipse ? hitsEllipse : hitsRectangle;
  return Object.freeze({
    type,
    tools: [type],
    ...TWO_POINT_STROKE,
    hitTest: (record, point, extraTolerance) =>
      hasEnds(record) && hits(record, point, baseTolerance(record, extraTolerance), filled),
    paint(view, record) {
      if (!hasEnds(record)) {
        return;
      }
      const { ctx } = view;
      const from = toCss(record.start, view);
      const to = toCss(record.end, view);
      paintStyled(ctx, record, lineWidthFor(record, view.cssWidth), () => {
        if (ellipse) {
          ctx.beginPath();
          ctx.ellipse(
            (from.x + to.x) / 2,
            (from.y + to.y) / 2,
            Math.abs(to.x - from.x) / 2,
            Math.abs(to.y - from.y) / 2,
            0,
            0,
            FULL_TURN,
          );
          if (filled) {
            ctx.fill();
          } else {
            ctx.stroke();
          }
          return;
        }
        const x = Math.min(from.x, to.x);
        const y = Math.min(from.y, to.y);
        const width = Math.abs(to.x - from.x);
        const height = Math.abs(to.y - from.y);
        // An outline is stroked centred on the box's edges with round joins: its outer corners are round.
        if (filled) {
          ctx.fillRect(x, y, width, height);
        } else {
          ctx.strokeRect(x, y, width, height);
        }
      });
    },
    paintPdf(marks, record, { paint, width }) {
      if (!hasEnds(record)) {
        return;
      }
      const outlineWidth = filled ? undefined : width;
      if (!ellipse) {
        marks.rectangle(marks.boxToPdf(rectFromAnnotation(/** @type {any} */ (record), 1, 1)), paint, outlineWidth);
        return;
      }
      const { start, end } = record;
      const centre = marks.toPdf({ x: (start.x + end.x) / 2, y: (start.y + end.y) / 2 });
      // The radii as a box, so that on a turned page each lands on the right axis.
      const radii = { x: 0, y: 0, width: Math.abs(end.x - start.x) / 2, height: Math.abs(end.y - start.y) / 2 };
      const { width: radiusX, height: radiusY } = marks.boxToPdf(radii);
      marks.ellipse(centre, radiusX, radiusY, paint, outlineWidth);
    },
  });
}

export const SHAPE_MARKS = Object.freeze(SHAPE_TOOLS.map(shapeMark));
