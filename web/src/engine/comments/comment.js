// Comments: records of type "comment", made from a text selection and the user's text (see
// text-selection.js). On screen an underline in the comment's colour on the highlight canvas and a
// fixed marker at the top-right corner of the commented text; found near that corner (the anchor); in
// the marked copy a PDF text note, with nothing drawn into the page's content.

import { normalizeHighlightRects } from "../geometry.js";
import {
  COMMENT_COLOR,
  COMMENT_MARKER_RADIUS,
  COMMENT_UNDERLINE_ALPHA,
  commentMarkerCenter,
  commentUnderlineWidth,
  rgba,
} from "../mark-style.js";

/** @typedef {import("../mark-types.js").MarkType} MarkType */
/** @typedef {import("../records.js").Annotation} Annotation */
/** @typedef {import("../annotation-engine.js").AnnotationPageView} AnnotationPageView */
/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */

const COMMENT_MARK_TYPE = "comment";
/** Reach around a comment's anchor (the top-right corner of its last line). */
export const COMMENT_HIT_RADIUS = 0.012;
/** Reach of a click around a comment's drawn marker, in CSS pixels: its radius and its outline's outer half. */
const COMMENT_MARKER_REACH = COMMENT_MARKER_RADIUS + 1;

const FULL_TURN = 2 * Math.PI;
const COMMENT_MARKER_OUTLINE = "#ffffff";
const COMMENT_MARKER_OUTLINE_WIDTH = 2;
const COMMENT_MARKER_FONT = "700 10px sans-serif";
const COMMENT_MARKER_TEXT = "\u2026";
/** The marker's text sits this far above the circle's centre to look centred. */
const COMMENT_MARKER_TEXT_LIFT = 1;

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
  if (record?.type !== COMMENT_MARK_TYPE || !Array.isArray(record.rects) || !(cssWidth > 0) || !(cssHeight > 0)) {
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

/**
 * The newest comment of a page at a click: near its anchor, by the engine's hit test, or on its drawn
 * marker, met on the mark canvas where it shows.
 * @param {readonly Annotation[]} records the page's records
 * @param {NormalizedPoint} onText the click relative to the text layer, page-normalised
 * @param {{ point: NormalizedPoint, cssWidth: number, cssHeight: number } | null} onCanvas the click
 *   relative to the mark canvas, with the page's size in CSS px
 * @param {(record: Annotation, point: NormalizedPoint, tolerance: number) => boolean} hitTest
 * @returns {Annotation | null}
 */
export function commentAtClick(records, onText, onCanvas, hitTest) {
  for (let index = records.length - 1; index >= 0; index--) {
    const record = records[index];
    if (
      record?.type === COMMENT_MARK_TYPE &&
      (hitTest(record, onText, COMMENT_HIT_RADIUS) ||
        (onCanvas && hitsCommentMarker(record, onCanvas.point, onCanvas.cssWidth, onCanvas.cssHeight)))
    ) {
      return record;
    }
  }
  return null;
}

/**
 * Underline on the highlight canvas in the comment's colour; a fixed marker on the annotation canvas.
 * @param {AnnotationPageView} view
 * @param {Annotation} record
 */
function paintComment(view, record) {
  if (!Array.isArray(record.rects)) {
    return;
  }
  const rects = normalizeHighlightRects(record.rects);
  const { cssWidth, cssHeight } = view;
  const underline = view.highlightCtx;
  const underlineWidth = commentUnderlineWidth(cssWidth);
  underline.save();
  underline.strokeStyle = rgba(record.color || COMMENT_COLOR, COMMENT_UNDERLINE_ALPHA);
  underline.lineWidth = underlineWidth;
  underline.lineCap = "butt";
  underline.beginPath();
  for (const rect of rects) {
    const y = (rect.y + rect.height) * cssHeight - underlineWidth;
    underline.moveTo(rect.x * cssWidth, y);
    underline.lineTo((rect.x + rect.width) * cssWidth, y);
  }
  underline.stroke();
  underline.restore();

  const last = rects[rects.length - 1];
  if (!last) {
    return;
  }
  const centre = commentMarkerCenter(last, cssWidth, cssHeight);
  const ctx = view.ctx;
  ctx.save();
  ctx.beginPath();
  ctx.arc(centre.x, centre.y, COMMENT_MARKER_RADIUS, 0, FULL_TURN);
  ctx.fillStyle = COMMENT_COLOR;
  ctx.fill();
  ctx.lineWidth = COMMENT_MARKER_OUTLINE_WIDTH;
  ctx.strokeStyle = COMMENT_MARKER_OUTLINE;
  ctx.stroke();
  ctx.fillStyle = COMMENT_MARKER_OUTLINE;
  ctx.font = COMMENT_MARKER_FONT;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(COMMENT_MARKER_TEXT, centre.x, centre.y - COMMENT_MARKER_TEXT_LIFT);
  ctx.restore();
}

/** @type {MarkType} */
export const COMMENT_MARK = Object.freeze({
  type: COMMENT_MARK_TYPE,
  // Found near its anchor only; the stroke tolerance of other marks does not apply.
  hitTest(record, point, extraTolerance) {
    const anchor = commentAnchor(record);
    return (
      anchor !== null &&
      Math.hypot(point.x - anchor.x, point.y - anchor.y) <= Math.max(COMMENT_HIT_RADIUS, extraTolerance)
    );
  },
  paint: paintComment,
  paintPdf: (marks, record) => marks.note(record),
});
