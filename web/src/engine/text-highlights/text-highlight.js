// Text highlights: records of type "highlight", made from a text selection (see text-selection.js),
// never by a pointer stroke. Drawn on the highlight canvas, which the page styles multiply into the
// page, and multiplied into the page's content in the marked copy alike.

import { normalizeHighlightRects } from "../geometry.js";
import { baseTolerance, hitsTextRects } from "../hit-test.js";
import { lineWidthFor } from "../mark-style.js";
import { paintStyled } from "../canvas-paint.js";

/** @typedef {import("../mark-types.js").MarkType} MarkType */

/** @type {MarkType} */
export const TEXT_HIGHLIGHT_MARK = Object.freeze({
  type: "highlight",
  hitTest: (record, point, extraTolerance) => hitsTextRects(record, point, baseTolerance(record, extraTolerance)),
  paint(view, record) {
    if (!Array.isArray(record.rects)) {
      return;
    }
    const ctx = view.highlightCtx;
    const { cssWidth, cssHeight } = view;
    // One path filled once, so overlapping rectangles do not darken each other.
    paintStyled(ctx, record, lineWidthFor(record, cssWidth), () => {
      ctx.beginPath();
      for (const rect of normalizeHighlightRects(record.rects)) {
        ctx.rect(rect.x * cssWidth, rect.y * cssHeight, rect.width * cssWidth, rect.height * cssHeight);
      }
      ctx.fill();
    });
  },
  paintPdf(marks, record, { marker }) {
    const rects = Array.isArray(record.rects) ? normalizeHighlightRects(record.rects) : [];
    for (const rect of rects) {
      marks.rectangle(marks.boxToPdf(rect), marker);
    }
  },
});
