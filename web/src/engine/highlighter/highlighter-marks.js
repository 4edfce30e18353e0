// Highlighter bands: "highlighterLine", a straight band between two points, and "highlighterFree", a
// free-hand band, each made by the tool of the same name. Wide translucent strokes on the highlight
// canvas, which the page styles multiply into the page; multiplied into the page's content in the
// marked copy alike, with round ends. The highlighter extension registers these entries.

import { isPoint, isPointList, smoothPolyline } from "../geometry.js";
import { rgba } from "../mark-style.js";
import { toCss } from "../canvas-paint.js";
import {
  bandSmoothing,
  bandWidth,
  bandWidthInPoints,
  bandWidthRatio,
  HIGHLIGHTER_MIN_STEP,
  HIGHLIGHTER_PROFILE,
  hitsBand,
  isStorableBand,
} from "./highlighter-stroke.js";

/** @typedef {import("../mark-types.js").MarkType} MarkType */
/** @typedef {import("../records.js").Annotation} Annotation */
/** @typedef {import("../annotation-engine.js").AnnotationPageView} AnnotationPageView */

/**
 * One wide round stroke on the highlight canvas, so the parts of one band that cross do not darken
 * each other.
 * @param {AnnotationPageView} view
 * @param {Annotation} record
 * @param {(ctx: CanvasRenderingContext2D) => void} trace the band's path, CSS px
 */
function paintBand(view, record, trace) {
  const ctx = view.highlightCtx;
  ctx.save();
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.lineWidth = bandWidth(record, view.cssWidth);
  ctx.strokeStyle = rgba(record.color, record.opacity);
  ctx.beginPath();
  trace(ctx);
  ctx.stroke();
  ctx.restore();
}

/** The fields both bands start with: the appearance from the settings, the width as a page share. */
const bandRecord = (tool, settings, view) => ({
  type: tool,
  color: settings.color,
  opacity: settings.opacity,
  widthRatio: bandWidthRatio(settings.highlighterWidth, view.cssWidth),
});

/** @type {MarkType} */
export const HIGHLIGHTER_LINE_MARK = Object.freeze({
  type: "highlighterLine",
  tools: ["highlighterLine"],
  begin: ({ tool, point, settings, view }) => ({ ...bandRecord(tool, settings, view), start: point, end: point }),
  extend: (record, point) => {
    record.end = point;
  },
  storable: isStorableBand,
  hitTest: hitsBand,
  paint(view, record) {
    if (!isPoint(record.start) || !isPoint(record.end)) {
      return;
    }
    const start = toCss(record.start, view);
    const end = toCss(record.end, view);
    paintBand(view, record, (ctx) => {
      ctx.moveTo(start.x, start.y);
      ctx.lineTo(end.x, end.y);
    });
  },
  paintPdf(marks, record, { marker }) {
    if (isPoint(record.start) && isPoint(record.end)) {
      marks.roundedLine(
        marks.toPdf(record.start),
        marks.toPdf(record.end),
        bandWidthInPoints(record, marks.width),
        marker,
      );
    }
  },
});

/** @type {MarkType} */
export const HIGHLIGHTER_FREE_MARK = Object.freeze({
  type: "highlighterFree",
  tools: ["highlighterFree"],
  begin: ({ tool, point, settings, view }) => ({
    ...bandRecord(tool, settings, view),
    smoothing: bandSmoothing(settings.highlighterSmoothing),
    points: [point],
  }),
  extend: (record, point) => {
    const last = record.points[record.points.length - 1];
    if (Math.hypot(point.x - last.x, point.y - last.y) > HIGHLIGHTER_MIN_STEP) {
      record.points.push(point);
    }
  },
  finish: (record) => ({ ...record, points: smoothPolyline(record.points, record.smoothing, HIGHLIGHTER_PROFILE) }),
  storable: isStorableBand,
  hitTest: hitsBand,
  paint(view, record) {
    if (!isPointList(record.points, 1)) {
      return;
    }
    // A band in progress is smoothed live; a stored one was smoothed when it ended.
    const inProgress = record.pageNumber !== undefined;
    const points = (
      inProgress ? smoothPolyline(record.points, bandSmoothing(record.smoothing), HIGHLIGHTER_PROFILE) : record.points
    ).map((point) => toCss(point, view));
    paintBand(view, record, (ctx) => {
      // Quadratic curves through the midpoints between points, with each inner point as control.
      ctx.moveTo(points[0].x, points[0].y);
      for (let i = 1; i < points.length - 1; i++) {
        const next = points[i + 1];
        ctx.quadraticCurveTo(points[i].x, points[i].y, (points[i].x + next.x) / 2, (points[i].y + next.y) / 2);
      }
      const last = points[points.length - 1];
      ctx.lineTo(last.x, last.y);
    });
  },
  paintPdf(marks, record, { marker }) {
    if (!isPointList(record.points, 2)) {
      return;
    }
    const band = bandWidthInPoints(record, marks.width);
    const points = record.points.map((point) => marks.toPdf(point));
    for (let i = 1; i < points.length; i++) {
      marks.roundedLine(points[i - 1], points[i], band, marker);
    }
  },
});

export const HIGHLIGHTER_MARKS = Object.freeze([HIGHLIGHTER_LINE_MARK, HIGHLIGHTER_FREE_MARK]);
