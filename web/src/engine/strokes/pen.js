// The pen: free-hand strokes made by the tools "pen" (raw points) and "penSmooth" (smoothed when the
// stroke ends, and live while it is drawn), drawn as straight segments through their points.

import { clampSmoothing, DEFAULT_PROFILE, isPointList, smoothPolyline } from "../geometry.js";
import { baseTolerance, hitsPolyline } from "../hit-test.js";
import { lineWidthFor } from "../mark-style.js";
import { paintStyled } from "../canvas-paint.js";
import { isStorableStroke, PEN_MIN_STEP, strokeRecord } from "./stroke-rules.js";

/** @typedef {import("../mark-types.js").MarkType} MarkType */

export const PEN_TOOLS = Object.freeze(["pen", "penSmooth"]);

/** @type {MarkType} */
export const PEN_MARK = Object.freeze({
  type: "pen",
  tools: PEN_TOOLS,
  begin: ({ tool, point, settings, view }) => ({
    ...strokeRecord("pen", settings, view),
    smoothing: tool === "penSmooth" ? clampSmoothing(settings.penSmoothing) : 0,
    points: [point],
  }),
  extend: (record, point) => {
    const last = record.points[record.points.length - 1];
    if (Math.hypot(point.x - last.x, point.y - last.y) > PEN_MIN_STEP) {
      record.points.push(point);
    }
  },
  finish: (record) =>
    record.smoothing > 0
      ? { ...record, points: smoothPolyline(record.points, record.smoothing, DEFAULT_PROFILE) }
      : record,
  storable: isStorableStroke,
  hitTest: (record, point, extraTolerance) => hitsPolyline(record, point, baseTolerance(record, extraTolerance)),
  paint(view, record) {
    if (!isPointList(record.points, 2)) {
      return;
    }
    // A smoothed pen in progress is smoothed live; a stored one was smoothed once when it ended.
    const inProgress = record.pageNumber !== undefined;
    const points =
      inProgress && record.smoothing > 0
        ? smoothPolyline(record.points, record.smoothing, DEFAULT_PROFILE)
        : record.points;
    const { ctx, cssWidth, cssHeight } = view;
    paintStyled(ctx, record, lineWidthFor(record, cssWidth), () => {
      ctx.beginPath();
      ctx.moveTo(points[0].x * cssWidth, points[0].y * cssHeight);
      for (let i = 1; i < points.length; i++) {
        ctx.lineTo(points[i].x * cssWidth, points[i].y * cssHeight);
      }
      ctx.stroke();
    });
  },
  paintPdf(marks, record, { paint, width }) {
    if (!isPointList(record.points, 2)) {
      return;
    }
    const points = record.points.map((point) => marks.toPdf(point));
    for (let i = 1; i < points.length; i++) {
      marks.line(points[i - 1], points[i], width, paint);
    }
  },
});
