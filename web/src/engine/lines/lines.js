// Lines: "line", "dashedLine", "arrow" and "doubleArrow", each made by the tool of the same name. One
// straight shaft between `start` and `end`, dashed for "dashedLine", with open arrow heads at the ends
// its type names; on screen and in the marked copy alike.

import { isPoint, pointSegmentDistance } from "../geometry.js";
import { baseTolerance } from "../hit-test.js";
import { ARROW_SPREAD, arrowHeadLength, dashPattern, lineWidthFor } from "../mark-style.js";
import { paintStyled, toCss } from "../canvas-paint.js";
import { TWO_POINT_STROKE } from "../strokes/stroke-rules.js";

/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */
/** @typedef {import("../records.js").Annotation} Annotation */
/** @typedef {import("../annotation-engine.js").AnnotationPageView} AnnotationPageView */
/** @typedef {import("../mark-types.js").MarkType} MarkType */
/** @typedef {{ x: number, y: number }} PdfPoint */

/** Each line type: whether its shaft is dashed and where it has heads. */
const LINE_KINDS = Object.freeze({
  line: { dashed: false, headAtEnd: false, headAtStart: false },
  dashedLine: { dashed: true, headAtEnd: false, headAtStart: false },
  arrow: { dashed: false, headAtEnd: true, headAtStart: false },
  doubleArrow: { dashed: false, headAtEnd: true, headAtStart: true },
});

export const LINE_TOOLS = Object.freeze(["line", "arrow", "doubleArrow", "dashedLine"]);

/** In the copy, points: arrow head leg length bounds and factor of the line width. */
const PDF_ARROW_LENGTH = Object.freeze({ min: 8, max: 22, factor: 4.5 });

/**
 * An open head of two legs at `tip`, pointing away from `from` (along +x when the two coincide).
 * @param {CanvasRenderingContext2D} ctx
 * @param {NormalizedPoint} from CSS px
 * @param {NormalizedPoint} tip CSS px
 * @param {number} lineWidth
 */
export function drawArrowHead(ctx, from, tip, lineWidth) {
  const angle = Math.atan2(tip.y - from.y, tip.x - from.x);
  const length = arrowHeadLength(lineWidth);
  ctx.beginPath();
  ctx.moveTo(tip.x - length * Math.cos(angle - ARROW_SPREAD), tip.y - length * Math.sin(angle - ARROW_SPREAD));
  ctx.lineTo(tip.x, tip.y);
  ctx.lineTo(tip.x - length * Math.cos(angle + ARROW_SPREAD), tip.y - length * Math.sin(angle + ARROW_SPREAD));
  ctx.stroke();
}

/**
 * One straight shaft, dashed for "dashedLine"; arrow heads are solid.
 * @param {CanvasRenderingContext2D} ctx
 * @param {AnnotationPageView} view
 * @param {Annotation} record
 * @param {number} lineWidth
 */
export function drawLineAnnotation(ctx, view, record, lineWidth) {
  const kind = LINE_KINDS[/** @type {keyof typeof LINE_KINDS} */ (record.type)];
  if (!kind || !isPoint(record.start) || !isPoint(record.end)) {
    return;
  }
  const from = toCss(record.start, view);
  const to = toCss(record.end, view);
  if (kind.dashed) {
    ctx.setLineDash(dashPattern(lineWidth));
  }
  ctx.beginPath();
  ctx.moveTo(from.x, from.y);
  ctx.lineTo(to.x, to.y);
  ctx.stroke();
  ctx.setLineDash([]);
  if (kind.headAtEnd) {
    drawArrowHead(ctx, from, to, lineWidth);
  }
  if (kind.headAtStart) {
    drawArrowHead(ctx, to, from, lineWidth);
  }
}

/**
 * The dashes of a dashed line from `start` to `end` (points) of width `width`; the last one is cut at
 * the end. A line of length 0 has none.
 * @param {PdfPoint} start
 * @param {PdfPoint} end
 * @param {number} width
 * @returns {[PdfPoint, PdfPoint][]}
 */
export function dashSegments(start, end, width) {
  const length = Math.hypot(end.x - start.x, end.y - start.y);
  if (length === 0) {
    return [];
  }
  // Dashes and gaps in points measure as on screen in CSS px.
  const [dash, gap] = dashPattern(width);
  const along = (distance) => ({
    x: start.x + ((end.x - start.x) * distance) / length,
    y: start.y + ((end.y - start.y) * distance) / length,
  });
  /** @type {[PdfPoint, PdfPoint][]} */
  const dashes = [];
  for (let distance = 0; distance < length; distance += dash + gap) {
    dashes.push([along(distance), along(Math.min(length, distance + dash))]);
  }
  return dashes;
}

/**
 * The two legs of an arrow head at `tip`, pointing away from `from` (points): each leg's outer end.
 * @param {PdfPoint} from
 * @param {PdfPoint} tip
 * @param {number} width the line's width
 * @returns {[PdfPoint, PdfPoint]}
 */
export function arrowHeadLegs(from, tip, width) {
  const angle = Math.atan2(tip.y - from.y, tip.x - from.x);
  const length = Math.max(PDF_ARROW_LENGTH.min, Math.min(PDF_ARROW_LENGTH.max, PDF_ARROW_LENGTH.factor * width));
  const leg = (direction) => ({ x: tip.x - length * Math.cos(direction), y: tip.y - length * Math.sin(direction) });
  return [leg(angle - ARROW_SPREAD), leg(angle + ARROW_SPREAD)];
}

/**
 * @param {keyof typeof LINE_KINDS} type
 * @returns {MarkType}
 */
function lineMark(type) {
  const kind = LINE_KINDS[type];
  return Object.freeze({
    type,
    tools: [type],
    ...TWO_POINT_STROKE,
    // The heads count for nothing: a line is found along its shaft.
    hitTest: (record, point, extraTolerance) =>
      isPoint(record.start) &&
      isPoint(record.end) &&
      pointSegmentDistance(point, record.start, record.end) <= baseTolerance(record, extraTolerance),
    paint(view, record) {
      const lineWidth = lineWidthFor(record, view.cssWidth);
      paintStyled(view.ctx, record, lineWidth, () => drawLineAnnotation(view.ctx, view, record, lineWidth));
    },
    paintPdf(marks, record, { paint, width }) {
      if (!isPoint(record.start) || !isPoint(record.end)) {
        return;
      }
      const start = marks.toPdf(record.start);
      const end = marks.toPdf(record.end);
      for (const [from, to] of kind.dashed ? dashSegments(start, end, width) : [[start, end]]) {
        marks.line(from, to, width, paint);
      }
      const tips = [kind.headAtEnd && [start, end], kind.headAtStart && [end, start]].filter(Boolean);
      for (const [from, tip] of /** @type {[PdfPoint, PdfPoint][]} */ (tips)) {
        for (const leg of arrowHeadLegs(from, tip, width)) {
          marks.line(leg, tip, width, paint);
        }
      }
    },
  });
}

export const LINE_MARKS = Object.freeze(LINE_TOOLS.map(lineMark));
