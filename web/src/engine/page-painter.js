// Painting a page's records onto its two mark canvases: whole, or only in the region that a change or a
// pointer move touches (drawn-region.js). It remembers what each page's canvases show, so that the next
// change knows what to clear. Records are drawn in list order, the record in progress on top.

import { boxesMeet, changedRegion, recordBox, unionBox } from "./drawn-region.js";
import { drawingBounds } from "./geometry.js";

/** @typedef {import("./annotation-engine.js").AnnotationPageView} AnnotationPageView */
/** @typedef {import("./drawn-region.js").Box} Box */
/** @typedef {import("./records.js").Annotation} Annotation */
/** @typedef {(Annotation & { pageNumber: number }) | null} InProgress the record in progress on the page */

/**
 * @typedef {Object} PagePainterOptions
 * @property {(view: AnnotationPageView, record: Annotation) => void} paintRecord draws one record
 */

/** @param {CanvasRenderingContext2D} ctx */
function clearCanvas(ctx) {
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.restore();
}

/**
 * Sets a canvas's backing store, which empties it and resets its context: done only when the size differs.
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} width device px
 * @param {number} height device px
 * @param {number} ratio device px per CSS px
 */
function sizeCanvas(ctx, width, height, ratio) {
  const { canvas } = ctx;
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  }
}

/**
 * Gives a page's mark canvases their backing stores, unless they have them already: the annotation canvas
 * follows the device pixel ratio through its transform, the highlight canvas keeps one pixel per CSS px.
 * @param {AnnotationPageView} view
 */
function sizeMarkCanvases(view) {
  const { cssWidth, cssHeight, deviceRatio } = view;
  sizeCanvas(view.ctx, Math.round(cssWidth * deviceRatio), Math.round(cssHeight * deviceRatio), deviceRatio);
  sizeCanvas(view.highlightCtx, Math.round(cssWidth), Math.round(cssHeight), 1);
}

/** @param {AnnotationPageView} view */
export function freeMarkCanvases(view) {
  for (const canvas of [view.canvas, view.highlightCanvas]) {
    canvas.width = 0;
    canvas.height = 0;
  }
}

/**
 * Where the record in progress may paint, CSS px; null when there is none.
 * @param {AnnotationPageView} view
 * @param {InProgress} inProgress
 */
function inProgressBounds(view, inProgress) {
  return inProgress ? drawingBounds(inProgress, view.cssWidth, view.cssHeight) : null;
}

export class PagePainter {
  /**
   * What each page's canvases show: the records drawn, and where the record in progress was drawn (CSS
   * px), so that a pointer move or a change redraws only the region it touches.
   * @type {WeakMap<AnnotationPageView, { records: Annotation[], inProgress: Box | null }>}
   */
  #drawn = new WeakMap();

  /** @type {PagePainterOptions["paintRecord"]} */
  #paintRecord;

  /** @param {PagePainterOptions} options */
  constructor({ paintRecord }) {
    this.#paintRecord = paintRecord;
  }

  /**
   * Redraws a page's two canvases whole. A page without marks gives its backing stores back: most pages
   * of a long document have none.
   * @param {AnnotationPageView} view
   * @param {readonly Annotation[]} records
   * @param {InProgress} inProgress
   */
  paintWhole(view, records, inProgress) {
    if (!view.ctx || !view.highlightCtx || view.released) {
      return;
    }
    if (records.length === 0 && !inProgress) {
      freeMarkCanvases(view);
      return;
    }
    sizeMarkCanvases(view);
    clearCanvas(view.ctx);
    clearCanvas(view.highlightCtx);
    this.#paintRecords(view, records, inProgress, null);
    this.#drawn.set(view, { records: [...records], inProgress: inProgressBounds(view, inProgress) });
  }

  /**
   * Redraws where a page's records differ from those its canvases show, and where its record in progress
   * lay and now lies.
   * @param {AnnotationPageView} view
   * @param {readonly Annotation[]} records
   * @param {InProgress} inProgress
   * @returns {boolean} false when that region is not known: the caller draws the page whole
   */
  paintChanges(view, records, inProgress) {
    const drawn = this.#drawnState(view);
    const changed = drawn && records.length > 0 && changedRegion(drawn.records, records, view.cssWidth, view.cssHeight);
    if (!changed) {
      return false;
    }
    const now = inProgressBounds(view, inProgress);
    const region = unionBox(changed.region, unionBox(drawn.inProgress, now));
    if (region) {
      this.#paintRegion(view, records, inProgress, region);
    }
    this.#drawn.set(view, { records: [...records], inProgress: now });
    return true;
  }

  /**
   * Redraws what a pointer move of the record in progress changes: only the region where it lay and now
   * lies.
   * @param {AnnotationPageView} view
   * @param {readonly Annotation[]} records
   * @param {InProgress} inProgress
   * @returns {boolean} false when the last draw did not draw that record: the caller draws the page whole
   */
  paintInProgress(view, records, inProgress) {
    const drawn = this.#drawnState(view);
    const now = inProgressBounds(view, inProgress);
    if (!drawn?.inProgress || !now) {
      return false;
    }
    this.#paintRegion(view, records, inProgress, /** @type {Box} */ (unionBox(drawn.inProgress, now)));
    drawn.inProgress = now;
    return true;
  }

  /**
   * What a page's canvases show, while they still show it: not when the page was released or its
   * canvases were sized anew since.
   * @param {AnnotationPageView} view
   */
  #drawnState(view) {
    const drawn = this.#drawn.get(view);
    const { width, height } = view.canvas;
    const sized =
      width === Math.round(view.cssWidth * view.deviceRatio) &&
      height === Math.round(view.cssHeight * view.deviceRatio);
    return drawn && sized && view.ctx && view.highlightCtx && !view.released ? drawn : null;
  }

  /**
   * Clears a region of a page's canvases and draws there, clipped, the records that reach into it.
   * @param {AnnotationPageView} view
   * @param {readonly Annotation[]} records
   * @param {InProgress} inProgress
   * @param {Box} region CSS px
   */
  #paintRegion(view, records, inProgress, region) {
    // Cut on whole buffer pixels, so no pixel at the region's edge is half cleared and drawn twice.
    for (const [ctx, ratio] of [
      [view.ctx, view.deviceRatio],
      [view.highlightCtx, 1],
    ]) {
      const left = Math.floor(region.x * ratio) / ratio;
      const top = Math.floor(region.y * ratio) / ratio;
      const width = Math.ceil((region.x + region.width) * ratio) / ratio - left;
      const height = Math.ceil((region.y + region.height) * ratio) / ratio - top;
      ctx.save();
      ctx.beginPath();
      ctx.rect(left, top, width, height);
      ctx.clip();
      ctx.clearRect(left, top, width, height);
    }
    this.#paintRecords(view, records, inProgress, region);
    view.ctx.restore();
    view.highlightCtx.restore();
  }

  /**
   * Draws the records in list order, then the record in progress: within a region, only those that may
   * reach into it (a record drawn wholly outside a clip changes nothing).
   * @param {AnnotationPageView} view
   * @param {readonly Annotation[]} records
   * @param {InProgress} inProgress
   * @param {Box | null} region CSS px; null for the whole page
   */
  #paintRecords(view, records, inProgress, region) {
    for (const record of records) {
      const box = region && recordBox(record, view.cssWidth, view.cssHeight);
      if (!box || boxesMeet(box, /** @type {Box} */ (region))) {
        this.#paintRecord(view, record);
      }
    }
    if (inProgress) {
      this.#paintRecord(view, inProgress);
    }
  }
}
