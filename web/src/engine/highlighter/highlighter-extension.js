// The highlighter extension: the tools "highlighterLine" (a straight band between two points) and
// "highlighterFree" (a free-hand band), drawn as wide translucent strokes on the highlight canvas,
// which the page styles multiply into the page so the bands colour the text like a marker pen.
// Published as a subclass in the slot `AnnotationManager`, and reached through the registry
// `BriselHighlightExtension`.

import { isPoint, isPointList, smoothPolyline } from "../geometry.js";
import {
  bandSmoothing,
  bandWidth,
  bandWidthRatio,
  DEFAULT_HIGHLIGHTER_SMOOTHING,
  DEFAULT_HIGHLIGHTER_WIDTH,
  HIGHLIGHTER_MIN_STEP,
  HIGHLIGHTER_PROFILE,
  hitsBand,
  isHighlighterTool,
  isStorableBand,
} from "./highlighter-stroke.js";
import { rgba } from "../mark-style.js";
import { createId } from "../records.js";
import { applyDrawMode, beginRecord, finishRecord, takeRecord } from "../stroke-input.js";

/** @typedef {import("../annotation-engine.js").AnnotationPageView} AnnotationPageView */
/** @typedef {import("../annotation-engine.js").AnnotationCallbacks} AnnotationCallbacks */
/** @typedef {import("../records.js").Annotation} Annotation */
/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */

/** @type {{ annotations: any }} */
const registry = (globalThis.BriselHighlightExtension ??= { annotations: null });

/** The engine class standing when this module loads: the blur extension's, by the load order. */
const BaseAnnotations = globalThis.AnnotationManager;

/**
 * @param {NormalizedPoint} point page-normalised
 * @param {AnnotationPageView} view
 */
function toCss(point, view) {
  return { x: point.x * view.cssWidth, y: point.y * view.cssHeight };
}

export class HighlightAnnotations extends BaseAnnotations {
  /** @param {AnnotationCallbacks} [callbacks] */
  constructor(callbacks) {
    super(callbacks);
    this.settings.highlighterWidth = DEFAULT_HIGHLIGHTER_WIDTH;
    this.settings.highlighterSmoothing = DEFAULT_HIGHLIGHTER_SMOOTHING;
    registry.annotations = this;
  }

  /** @param {AnnotationPageView} view */
  applyToolModeToView(view) {
    super.applyToolModeToView(view);
    if (isHighlighterTool(this.settings.tool)) {
      applyDrawMode(view);
    }
  }

  /** @param {PointerEvent} event @param {number} pageNumber */
  onPointerDown(event, pageNumber) {
    const { tool } = this.settings;
    if (!isHighlighterTool(tool)) {
      super.onPointerDown(event, pageNumber);
      return;
    }
    const view = this.pages.get(pageNumber);
    if (!view) {
      return;
    }
    event.preventDefault();
    const point = this.normalizedPoint(event, view);
    /** @type {Annotation & { pageNumber: number }} */
    const record = {
      id: createId(),
      pageNumber,
      type: tool,
      color: this.settings.color,
      opacity: this.settings.opacity,
      widthRatio: bandWidthRatio(this.settings.highlighterWidth, view.cssWidth),
    };
    if (tool === "highlighterFree") {
      record.smoothing = bandSmoothing(this.settings.highlighterSmoothing);
      record.points = [point];
    } else {
      record.start = point;
      record.end = point;
    }
    beginRecord(this, event, view, record);
  }

  /** @param {PointerEvent} event @param {number} pageNumber */
  onPointerMove(event, pageNumber) {
    const record = this.drawing;
    if (!isHighlighterTool(record?.type)) {
      super.onPointerMove(event, pageNumber);
      return;
    }
    const view = this.pages.get(pageNumber);
    if (!view || record.pageNumber !== pageNumber) {
      return;
    }
    event.preventDefault();
    const point = this.normalizedPoint(event, view);
    if (record.type === "highlighterFree") {
      const last = record.points[record.points.length - 1];
      if (Math.hypot(point.x - last.x, point.y - last.y) > HIGHLIGHTER_MIN_STEP) {
        record.points.push(point);
      }
    } else {
      record.end = point;
    }
    this.renderDrawing(pageNumber);
  }

  /** @param {PointerEvent} event @param {number} pageNumber */
  onPointerUp(event, pageNumber) {
    if (!isHighlighterTool(this.drawing?.type)) {
      super.onPointerUp(event, pageNumber);
      return;
    }
    const view = this.pages.get(pageNumber);
    if (!view || this.drawing.pageNumber !== pageNumber) {
      return;
    }
    event.preventDefault();
    const record = takeRecord(this, event, view);
    if (record.type === "highlighterFree") {
      record.points = smoothPolyline(record.points, record.smoothing, HIGHLIGHTER_PROFILE);
    }
    finishRecord(this, pageNumber, record, isStorableBand(record));
  }

  /**
   * @param {Annotation} record
   * @param {NormalizedPoint} point
   * @param {number} [extraTolerance]
   */
  hitTest(record, point, extraTolerance = 0) {
    if (isHighlighterTool(record?.type)) {
      return hitsBand(record, point, extraTolerance);
    }
    return super.hitTest(record, point, extraTolerance);
  }

  /**
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  drawAnnotation(view, record) {
    if (isHighlighterTool(record?.type)) {
      this.#drawBand(view, record);
      return;
    }
    super.drawAnnotation(view, record);
  }

  /**
   * One wide round stroke on the highlight canvas, so the parts of one band that cross do not darken
   * each other. A free band in progress is smoothed live; a stored one was smoothed when it ended.
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  #drawBand(view, record) {
    const ctx = view.highlightCtx;
    ctx.save();
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.lineWidth = bandWidth(record, view.cssWidth);
    ctx.strokeStyle = rgba(record.color, record.opacity);
    ctx.beginPath();
    if (record.type === "highlighterLine") {
      if (isPoint(record.start) && isPoint(record.end)) {
        const start = toCss(record.start, view);
        const end = toCss(record.end, view);
        ctx.moveTo(start.x, start.y);
        ctx.lineTo(end.x, end.y);
        ctx.stroke();
      }
    } else if (isPointList(record.points, 1)) {
      const inProgress = record.pageNumber !== undefined;
      const points = (
        inProgress ? smoothPolyline(record.points, bandSmoothing(record.smoothing), HIGHLIGHTER_PROFILE) : record.points
      ).map((point) => toCss(point, view));
      // Quadratic curves through the midpoints between points, with each inner point as control.
      ctx.moveTo(points[0].x, points[0].y);
      for (let i = 1; i < points.length - 1; i++) {
        const next = points[i + 1];
        ctx.quadraticCurveTo(points[i].x, points[i].y, (points[i].x + next.x) / 2, (points[i].y + next.y) / 2);
      }
      const last = points[points.length - 1];
      ctx.lineTo(last.x, last.y);
      ctx.stroke();
    }
    ctx.restore();
  }
}

globalThis.AnnotationManager = HighlightAnnotations;
