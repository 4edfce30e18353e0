// The annotation engine: turns pointer input on the pages' annotation canvases into records, erases
// them, keeps the current document's records with their undo history, reports every change, and draws
// the records on each page's two mark canvases. One instance serves every tab; the extension modules
// replace the published class with subclasses that add their own tools and record types.

import {
  clampSmoothing,
  DEFAULT_PROFILE,
  drawingBounds,
  isPoint,
  isPointList,
  normalizeHighlightRects,
  smoothPolyline,
} from "./geometry.js";
import { AnnotationHistory } from "./history.js";
import { COMMENT_HIT_RADIUS, hitsCommentMarker, hitTestRecord } from "./hit-test.js";
import {
  ARROW_SPREAD,
  arrowHeadLength,
  COMMENT_COLOR,
  COMMENT_MARKER_RADIUS,
  COMMENT_UNDERLINE_ALPHA,
  commentMarkerCenter,
  commentUnderlineWidth,
  dashPattern,
  lineWidthFor,
  rgba,
} from "./mark-style.js";
import {
  changedPageKeys,
  copyAnnotations,
  createId,
  pageKey,
  shareAnnotations,
  snapshotAnnotations,
} from "./records.js";
import {
  commentRecord,
  readSelectionSnapshot,
  textHighlightRecord,
} from "./text-selection.js";
import {
  DEFAULTS,
  DRAWING_TOOLS,
  eraserRadius,
  eraserSamples,
  isStorableStroke,
  PEN_MIN_STEP,
  toolModeClasses,
} from "./tools.js";

/** @typedef {import("./geometry.js").NormalizedPoint} NormalizedPoint */
/** @typedef {import("./records.js").Annotation} Annotation */
/** @typedef {import("./records.js").DocumentAnnotations} DocumentAnnotations */
/** @typedef {import("./text-selection.js").TextSelectionSnapshot} TextSelectionSnapshot */

/**
 * @typedef {Object} AnnotationCallbacks
 * @property {(annotations: DocumentAnnotations) => void} [onChange] after every commit, undo and redo
 * @property {(state: { canUndo: boolean, canRedo: boolean }) => void} [onHistoryChange]
 * @property {(text: string) => void} [onMessage] accepted; the engine raises no message of its own
 * @property {(snapshot: TextSelectionSnapshot) => void} [onTextSelection] a text selection with tool "select"
 * @property {(target: { pageNumber: number, annotation: Annotation }) => void} [onCommentOpen] a click on a comment's marker
 */

/**
 * One registered page. Drawing works in CSS pixels: page-normalised values times cssWidth or cssHeight.
 * @typedef {Object} AnnotationPageView
 * @property {number} pageNumber
 * @property {HTMLCanvasElement} canvas the annotation canvas, scaled to the device pixel ratio
 * @property {CanvasRenderingContext2D} ctx
 * @property {HTMLCanvasElement} highlightCanvas one buffer pixel per CSS pixel
 * @property {CanvasRenderingContext2D} highlightCtx
 * @property {HTMLElement} textLayer
 * @property {number} cssWidth at least 1
 * @property {number} cssHeight at least 1
 * @property {number} deviceRatio at least 1
 * @property {boolean} [released] the viewer gave the page's backing stores back: nothing is drawn until
 *   the page is registered again
 */

/**
 * @typedef {Object} EraserStroke
 * @property {number} pageNumber
 * @property {number} pointerId the pointer that began it
 * @property {NormalizedPoint} lastPoint
 * @property {boolean} changed whether the stroke has removed anything
 */

const FULL_TURN = 2 * Math.PI;
const COMMENT_MARKER_OUTLINE = "#ffffff";
const COMMENT_MARKER_OUTLINE_WIDTH = 2;
const COMMENT_MARKER_FONT = "700 10px sans-serif";
const COMMENT_MARKER_TEXT = "\u2026";
/** The marker's text sits this far above the circle's centre to look centred. */
const COMMENT_MARKER_TEXT_LIFT = 1;

/** @param {number} value */
function clampUnit(value) {
  return Math.min(1, Math.max(0, value));
}

/** @param {HTMLCanvasElement} canvas @param {number} pointerId */
function releasePointer(canvas, pointerId) {
  try {
    canvas.releasePointerCapture(pointerId);
  } catch {
    // The capture may already be gone (the pointer left, or the canvas was replaced): nothing to release.
  }
}

/**
 * The smallest box holding both boxes (CSS px); either may be missing.
 * @param {{ x: number, y: number, width: number, height: number } | null | undefined} a
 * @param {{ x: number, y: number, width: number, height: number } | null | undefined} b
 */
function unionBox(a, b) {
  if (!a || !b) {
    return a ?? b ?? null;
  }
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, width: Math.max(a.x + a.width, b.x + b.width) - x, height: Math.max(a.y + a.height, b.y + b.height) - y };
}

/** @param {CanvasRenderingContext2D} ctx */
function clearCanvas(ctx) {
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.restore();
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

/** @param {AnnotationPageView} view */
function freeMarkCanvases(view) {
  for (const canvas of [view.canvas, view.highlightCanvas]) {
    canvas.width = 0;
    canvas.height = 0;
  }
}

/**
 * @param {NormalizedPoint} point page-normalised
 * @param {AnnotationPageView} view
 * @returns {NormalizedPoint} CSS pixels
 */
function toCss(point, view) {
  return { x: point.x * view.cssWidth, y: point.y * view.cssHeight };
}

export class AnnotationManager {
  /** @type {AnnotationCallbacks} */
  callbacks;

  /** @type {Record<string, any>} the current tool and appearance */
  settings = { ...DEFAULTS };

  /**
   * The live records. Stored records are frozen (see records.js); the lists are the engine's own.
   * @type {DocumentAnnotations}
   */
  annotations = {};

  /** @type {Map<number, AnnotationPageView>} registered pages, in order of registration */
  pages = new Map();

  /** @type {(Annotation & { pageNumber: number }) | null} the record in progress */
  drawing = null;

  /** @type {EraserStroke | null} */
  erasing = null;

  /** @type {AnnotationHistory<Readonly<DocumentAnnotations>>} */
  #history = new AnnotationHistory({ initial: snapshotAnnotations({}) });

  /**
   * Where each page's record in progress was last drawn (CSS px), so a pointer move redraws only there.
   * @type {WeakMap<AnnotationPageView, { x: number, y: number, width: number, height: number } | null>}
   */
  #drawnInProgress = new WeakMap();

  /** @type {Map<number, AbortController>} the listeners of each registered page */
  #pageListeners = new Map();

  /** @param {AnnotationCallbacks} [callbacks] */
  constructor(callbacks = {}) {
    this.callbacks = callbacks ?? {};
  }

  // Pages -------------------------------------------------------------------------------------------

  /**
   * Takes over a page view from the viewer: listens to its pointer input and draws its records. The
   * two mark canvases get their backing stores only once the page has something to draw. A later
   * registration of the same page number replaces this one.
   * @param {number} pageNumber
   * @param {HTMLCanvasElement} canvas the annotation canvas
   * @param {HTMLCanvasElement} highlightCanvas
   * @param {HTMLElement} textLayer
   * @param {number} width displayed page width in CSS px
   * @param {number} height displayed page height in CSS px
   */
  registerPage(pageNumber, canvas, highlightCanvas, textLayer, width, height) {
    const deviceRatio = Math.max(1, globalThis.devicePixelRatio || 1);
    const cssWidth = Math.max(1, width);
    const cssHeight = Math.max(1, height);
    for (const element of [canvas, highlightCanvas]) {
      element.style.width = `${cssWidth}px`;
      element.style.height = `${cssHeight}px`;
    }
    const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext("2d"));
    const highlightCtx = /** @type {CanvasRenderingContext2D} */ (highlightCanvas.getContext("2d"));

    this.#pageListeners.get(pageNumber)?.abort();
    const listeners = new AbortController();
    const { signal } = listeners;
    canvas.addEventListener("pointerdown", (event) => this.onPointerDown(event, pageNumber), { signal });
    canvas.addEventListener("pointermove", (event) => this.onPointerMove(event, pageNumber), { signal });
    canvas.addEventListener("pointerup", (event) => this.onPointerUp(event, pageNumber), { signal });
    canvas.addEventListener("pointercancel", (event) => this.onPointerUp(event, pageNumber), { signal });
    textLayer.addEventListener("mouseup", (event) => this.handleTextSelection(event, pageNumber, textLayer), { signal });
    textLayer.addEventListener("click", (event) => this.openCommentAt(event, pageNumber, textLayer), { signal });
    this.#pageListeners.set(pageNumber, listeners);

    /** @type {AnnotationPageView} */
    const view = { pageNumber, canvas, ctx, highlightCanvas, highlightCtx, textLayer, cssWidth, cssHeight, deviceRatio };
    // Delete first so the page takes its place at the end of the registration order.
    this.pages.delete(pageNumber);
    this.pages.set(pageNumber, view);
    this.applyToolModeToView(view);
    this.renderPage(pageNumber);
  }

  /**
   * The viewer freed a far-away page's canvases. The page stays registered, so a stroke that began on
   * it still ends there, but nothing is drawn on it until the viewer registers it again.
   * @param {number} pageNumber
   */
  releasePage(pageNumber) {
    const view = this.pages.get(pageNumber);
    if (view) {
      view.released = true;
      freeMarkCanvases(view);
    }
  }

  /**
   * Forgets every page view and drops the input in progress. An eraser stroke cut short here gives back
   * what it removed: the records return to the last committed state, so screen, history and draft agree.
   */
  clearPages() {
    for (const listeners of this.#pageListeners.values()) {
      listeners.abort();
    }
    this.#pageListeners.clear();
    this.pages.clear();
    this.drawing = null;
    if (this.erasing?.changed) {
      this.annotations = shareAnnotations(this.#history.current);
    }
    this.erasing = null;
  }

  // Records -----------------------------------------------------------------------------------------

  /**
   * Makes a copy of `map` the live records and starts the history afresh with it. Loading is no change:
   * no `onChange`.
   * @param {DocumentAnnotations | null | undefined} map
   */
  setDocument(map) {
    this.drawing = null;
    this.erasing = null;
    this.annotations = copyAnnotations(map);
    this.#history.reset(snapshotAnnotations(this.annotations));
    this.notifyHistory();
    this.render();
  }

  /** @returns {DocumentAnnotations} a copy of the live records */
  getAll() {
    return shareAnnotations(this.annotations);
  }

  /**
   * @param {number} pageNumber
   * @returns {Annotation[]} the live list of the page, or an empty list that belongs to nothing
   */
  getPageAnnotations(pageNumber) {
    const list = this.annotations[pageKey(pageNumber)];
    return Array.isArray(list) ? list : [];
  }

  /**
   * @param {number} pageNumber
   * @returns {Annotation[]} the live list of the page, created when missing
   */
  ensurePageAnnotations(pageNumber) {
    const key = pageKey(pageNumber);
    if (!Array.isArray(this.annotations[key])) {
      this.annotations[key] = [];
    }
    return this.annotations[key];
  }

  // Tools and settings -------------------------------------------------------------------------------

  /**
   * Changes the tool. A stroke in progress is dropped (its preview goes at once); an eraser stroke cut
   * short keeps what it removed, as one history state.
   * @param {string} tool
   */
  setTool(tool) {
    const dropped = this.drawing;
    this.drawing = null;
    this.#endEraserStroke();
    this.settings.tool = tool;
    if (dropped) {
      this.renderPage(dropped.pageNumber);
    }
    this.applyToolMode();
    if (tool !== "highlight") {
      globalThis.getSelection?.()?.removeAllRanges();
    }
  }

  /** @returns {string} */
  getTool() {
    return this.settings.tool;
  }

  /**
   * Overwrites the appearance keys given; the others keep their values. The tool changes only through
   * `setTool`, so a `tool` key is not taken from here.
   * @param {Record<string, any>} partial
   */
  setSettings(partial) {
    const { tool: _tool, ...appearance } = partial ?? {};
    Object.assign(this.settings, appearance);
  }

  getSettings() {
    return { ...this.settings };
  }

  applyToolMode() {
    for (const view of this.pages.values()) {
      this.applyToolModeToView(view);
    }
  }

  /** @param {AnnotationPageView} view */
  applyToolModeToView(view) {
    const { canvas, textLayer } = toolModeClasses(this.settings.tool);
    for (const [name, on] of Object.entries(canvas)) {
      view.canvas.classList.toggle(name, on);
    }
    for (const [name, on] of Object.entries(textLayer)) {
      view.textLayer?.classList.toggle(name, on);
    }
  }

  // Pointer input -----------------------------------------------------------------------------------

  /**
   * @param {PointerEvent} event
   * @param {AnnotationPageView} view
   * @returns {NormalizedPoint} relative to the annotation canvas's box, clamped to the page
   */
  normalizedPoint(event, view) {
    const box = view.canvas.getBoundingClientRect();
    return {
      x: clampUnit((event.clientX - box.left) / box.width),
      y: clampUnit((event.clientY - box.top) / box.height),
    };
  }

  /** @param {PointerEvent} event @param {number} pageNumber */
  onPointerDown(event, pageNumber) {
    const view = this.pages.get(pageNumber);
    const { tool } = this.settings;
    if (!view || !DRAWING_TOOLS.includes(tool)) {
      return;
    }
    event.preventDefault();
    const point = this.normalizedPoint(event, view);
    // A new stroke drops the one in progress; an eraser stroke keeps what it removed.
    const dropped = this.drawing;
    this.drawing = null;
    this.#endEraserStroke();
    if (dropped && dropped.pageNumber !== pageNumber) {
      this.renderPage(dropped.pageNumber);
    }
    try {
      view.canvas.setPointerCapture(event.pointerId);
    } catch {
      // Without capture the stroke still works while the pointer stays over this page.
    }

    if (tool === "eraser") {
      this.erasing = { pageNumber, pointerId: event.pointerId, lastPoint: point, changed: false };
      this.eraseAlongPath(pageNumber, point, point);
      return;
    }
    const isPen = tool === "pen" || tool === "penSmooth";
    /** @type {Annotation & { pageNumber: number }} */
    const record = {
      id: createId(),
      pageNumber,
      type: isPen ? "pen" : tool,
      color: this.settings.color,
      opacity: this.settings.opacity,
      thicknessRatio: this.settings.thickness / view.cssWidth,
    };
    if (isPen) {
      record.smoothing = tool === "penSmooth" ? clampSmoothing(this.settings.penSmoothing) : 0;
      record.points = [point];
    } else {
      record.start = point;
      record.end = point;
    }
    this.drawing = record;
    this.renderPage(pageNumber);
  }

  /** @param {PointerEvent} event @param {number} pageNumber */
  onPointerMove(event, pageNumber) {
    const view = this.pages.get(pageNumber);
    if (!view) {
      return;
    }
    if (this.erasing?.pageNumber === pageNumber) {
      event.preventDefault();
      const point = this.normalizedPoint(event, view);
      this.eraseAlongPath(pageNumber, this.erasing.lastPoint, point);
      this.erasing.lastPoint = point;
      return;
    }
    const record = this.drawing;
    if (record?.pageNumber !== pageNumber) {
      return;
    }
    event.preventDefault();
    const point = this.normalizedPoint(event, view);
    if (record.type === "pen") {
      const last = record.points[record.points.length - 1];
      if (Math.hypot(point.x - last.x, point.y - last.y) > PEN_MIN_STEP) {
        record.points.push(point);
      }
    } else {
      record.end = point;
    }
    this.renderDrawing(pageNumber);
  }

  /**
   * Release and cancel alike end the stroke: a valid stroke is stored.
   * @param {PointerEvent} event
   * @param {number} pageNumber
   */
  onPointerUp(event, pageNumber) {
    const view = this.pages.get(pageNumber);
    if (!view) {
      return;
    }
    if (this.erasing?.pageNumber === pageNumber) {
      event.preventDefault();
      releasePointer(view.canvas, event.pointerId);
      this.#endEraserStroke();
      return;
    }
    const record = this.drawing;
    if (record?.pageNumber !== pageNumber) {
      return;
    }
    event.preventDefault();
    releasePointer(view.canvas, event.pointerId);
    this.drawing = null;
    const { pageNumber: _inProgress, ...stroke } = record;
    if (stroke.type === "pen" && stroke.smoothing > 0) {
      stroke.points = smoothPolyline(stroke.points, stroke.smoothing, DEFAULT_PROFILE);
    }
    if (isStorableStroke(stroke)) {
      this.ensurePageAnnotations(pageNumber).push(stroke);
      this.commit();
    } else {
      this.renderPage(pageNumber);
    }
  }

  /** Ends the eraser stroke in progress, committing what it removed. */
  #endEraserStroke() {
    const stroke = this.erasing;
    this.erasing = null;
    if (stroke?.changed) {
      this.commit();
    }
  }

  /**
   * Erases along a path of the stroke in progress, testing at samples spaced well within the radius.
   * @param {number} pageNumber
   * @param {NormalizedPoint} start
   * @param {NormalizedPoint} end
   */
  eraseAlongPath(pageNumber, start, end) {
    const view = this.pages.get(pageNumber);
    if (!view || !this.erasing) {
      return;
    }
    const radius = eraserRadius(this.settings.eraserSize, view.cssWidth, view.cssHeight);
    let removed = false;
    for (const sample of eraserSamples(start, end, radius)) {
      removed = this.eraseAt(pageNumber, sample, radius) || removed;
    }
    if (removed) {
      this.erasing.changed = true;
      this.renderPage(pageNumber);
    }
  }

  /**
   * Removes every record of the page found at the point, newest first; a page left empty loses its key.
   * @param {number} pageNumber
   * @param {NormalizedPoint} point
   * @param {number} [brushRadius]
   * @returns {boolean} whether anything was removed
   */
  eraseAt(pageNumber, point, brushRadius = 0.01) {
    const key = pageKey(pageNumber);
    const list = this.annotations[key];
    if (!Array.isArray(list)) {
      return false;
    }
    let removed = false;
    for (let i = list.length - 1; i >= 0; i--) {
      if (this.hitTest(list[i], point, brushRadius)) {
        list.splice(i, 1);
        removed = true;
      }
    }
    if (removed && list.length === 0) {
      delete this.annotations[key];
    }
    return removed;
  }

  // Text selections and comments ---------------------------------------------------------------

  /**
   * A mouse button released over a page's text layer: with tool "highlight" the selected text is
   * highlighted at once; with tool "select" the selection goes to the controller and stays selected.
   * @param {MouseEvent} event
   * @param {number} pageNumber
   * @param {HTMLElement} textLayer
   */
  handleTextSelection(event, pageNumber, textLayer) {
    const { tool } = this.settings;
    if (tool !== "select" && tool !== "highlight") {
      return;
    }
    const snapshot = this.selectionSnapshot(pageNumber, textLayer);
    if (!snapshot?.text) {
      return;
    }
    if (tool === "highlight") {
      this.addTextHighlight(snapshot, { color: this.settings.color, opacity: this.settings.opacity });
      globalThis.getSelection?.()?.removeAllRanges();
      return;
    }
    this.callbacks.onTextSelection?.({ ...snapshot, pointer: { x: event.clientX, y: event.clientY } });
  }

  /**
   * @param {number} pageNumber
   * @param {HTMLElement} textLayer
   * @returns {TextSelectionSnapshot | null} the document's selection when it lies on this page
   */
  selectionSnapshot(pageNumber, textLayer) {
    return readSelectionSnapshot(globalThis.getSelection?.(), pageNumber, textLayer);
  }

  /**
   * A click on a page's text layer with tool "select" and nothing selected opens the newest comment
   * whose anchor or drawn marker lies at the click.
   * @param {MouseEvent} event
   * @param {number} pageNumber
   * @param {HTMLElement} textLayer
   */
  openCommentAt(event, pageNumber, textLayer) {
    if (this.settings.tool !== "select" || globalThis.getSelection?.()?.isCollapsed === false) {
      return;
    }
    const box = textLayer.getBoundingClientRect();
    if (!(box.width > 0) || !(box.height > 0)) {
      return;
    }
    const point = { x: (event.clientX - box.left) / box.width, y: (event.clientY - box.top) / box.height };
    // The marker is drawn on the mark canvas: the click is placed there too, to meet it where it shows.
    const view = this.pages.get(pageNumber);
    const canvasBox = view?.canvas.getBoundingClientRect();
    const onCanvas =
      view && canvasBox && canvasBox.width > 0 && canvasBox.height > 0
        ? { x: (event.clientX - canvasBox.left) / canvasBox.width, y: (event.clientY - canvasBox.top) / canvasBox.height }
        : null;
    const records = this.getPageAnnotations(pageNumber);
    for (let index = records.length - 1; index >= 0; index--) {
      const record = records[index];
      if (record?.type !== "comment") {
        continue;
      }
      if (
        this.hitTest(record, point, COMMENT_HIT_RADIUS) ||
        (onCanvas !== null && hitsCommentMarker(record, onCanvas, view.cssWidth, view.cssHeight))
      ) {
        this.callbacks.onCommentOpen?.({ pageNumber, annotation: record });
        return;
      }
    }
  }

  /**
   * @param {TextSelectionSnapshot} snapshot
   * @param {{ color?: string, opacity?: number }} [appearance] defaults to the engine's settings
   * @returns {boolean} whether a highlight was added
   */
  addTextHighlight(snapshot, appearance = this.settings) {
    const made = textHighlightRecord(snapshot, appearance, createId());
    if (!made) {
      return false;
    }
    this.ensurePageAnnotations(made.pageNumber).push(made.record);
    this.commit();
    return true;
  }

  /**
   * @param {TextSelectionSnapshot} snapshot
   * @param {string} comment what the user wrote
   * @returns {boolean} whether a comment was added
   */
  addComment(snapshot, comment) {
    const made = commentRecord(snapshot, comment, createId(), new Date().toISOString());
    if (!made) {
      return false;
    }
    this.ensurePageAnnotations(made.pageNumber).push(made.record);
    this.commit();
    return true;
  }

  /**
   * Replaces a comment's text and stamps the edit; an unchanged text is still a change of its own.
   * @param {number} pageNumber
   * @param {string} annotationId
   * @param {string} comment
   * @returns {boolean} whether the comment was changed
   */
  updateComment(pageNumber, annotationId, comment) {
    const list = this.getPageAnnotations(pageNumber);
    const index = list.findIndex((record) => record?.id === annotationId && record.type === "comment");
    const text = comment == null ? "" : String(comment).trim();
    if (index < 0 || !text) {
      return false;
    }
    // Stored records are shared: the edit replaces the record instead of changing it.
    list[index] = { ...list[index], comment: text, updatedAt: new Date().toISOString() };
    this.commit();
    return true;
  }

  /**
   * Removes a page's record of any type by id; a page left empty loses its key.
   * @param {number} pageNumber
   * @param {string} annotationId
   * @returns {boolean} whether a record was removed
   */
  deleteAnnotation(pageNumber, annotationId) {
    const key = pageKey(pageNumber);
    const list = this.getPageAnnotations(pageNumber);
    const index = list.findIndex((record) => record?.id === annotationId);
    if (index < 0) {
      return false;
    }
    list.splice(index, 1);
    if (list.length === 0) {
      delete this.annotations[key];
    }
    this.commit();
    return true;
  }

  // History -----------------------------------------------------------------------------------------

  /** Records the live records as a new history state, reports the change and redraws the changed pages. */
  commit() {
    const before = this.#history.current;
    const state = snapshotAnnotations(this.annotations);
    this.#history.record(state);
    this.annotations = shareAnnotations(state);
    this.callbacks.onChange?.(shareAnnotations(state));
    this.notifyHistory();
    this.#renderChanged(before, state);
  }

  /** Undoes the last change; an eraser stroke still in progress counts as that change. */
  undo() {
    this.#endEraserStroke();
    this.#restore(this.#history.undo());
  }

  redo() {
    this.#endEraserStroke();
    this.#restore(this.#history.redo());
  }

  /** @param {Readonly<DocumentAnnotations> | null} state */
  #restore(state) {
    if (!state) {
      return;
    }
    const shown = this.annotations;
    this.annotations = shareAnnotations(state);
    this.callbacks.onChange?.(shareAnnotations(state));
    this.notifyHistory();
    this.#renderChanged(shown, state);
  }

  /**
   * Redraws the registered pages whose records differ between two maps; the others show the same.
   * @param {Readonly<DocumentAnnotations>} before
   * @param {Readonly<DocumentAnnotations>} after
   */
  #renderChanged(before, after) {
    for (const key of changedPageKeys(before, after)) {
      this.renderPage(Number(key));
    }
  }

  notifyHistory() {
    this.callbacks.onHistoryChange?.({ canUndo: this.#history.canUndo, canRedo: this.#history.canRedo });
  }

  // Rendering and hit testing -----------------------------------------------------------------------

  /** Draws every registered page, in the order of registration. */
  render() {
    for (const pageNumber of this.pages.keys()) {
      this.renderPage(pageNumber);
    }
  }

  /**
   * Redraws a page's two canvases: its records in list order, then the record in progress on top.
   * @param {number} pageNumber
   */
  renderPage(pageNumber) {
    const view = this.pages.get(pageNumber);
    if (!view?.ctx || !view.highlightCtx || view.released) {
      return;
    }
    const records = this.getPageAnnotations(pageNumber);
    const inProgress = this.drawing?.pageNumber === pageNumber ? this.drawing : null;
    if (records.length === 0 && !inProgress) {
      // A page without marks holds no mark backing stores: most pages of a long document have none.
      freeMarkCanvases(view);
      return;
    }
    sizeMarkCanvases(view);
    clearCanvas(view.ctx);
    clearCanvas(view.highlightCtx);
    this.#drawRecords(view);
    this.#drawnInProgress.set(view, this.#inProgressBounds(view));
  }

  /**
   * Redraws what a pointer move of the record in progress changes: only the region where that record
   * lay and now lies, clipped, with the page's records under it. A page whose record in progress was
   * not drawn by the last whole draw is drawn whole.
   * @param {number} pageNumber
   */
  renderDrawing(pageNumber) {
    const view = this.pages.get(pageNumber);
    const before = view && this.#drawnInProgress.get(view);
    const now = view && this.#inProgressBounds(view);
    if (!before || !now || !view.ctx || !view.highlightCtx || view.released) {
      this.renderPage(pageNumber);
      return;
    }
    const region = unionBox(before, now);
    // Cut on whole buffer pixels, so no pixel at the region's edge is half cleared and drawn twice.
    for (const [ctx, ratio] of [[view.ctx, view.deviceRatio], [view.highlightCtx, 1]]) {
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
    this.#drawRecords(view);
    view.ctx.restore();
    view.highlightCtx.restore();
    this.#drawnInProgress.set(view, now);
  }

  /** @param {AnnotationPageView} view the page's records in list order, then the record in progress */
  #drawRecords(view) {
    for (const record of this.getPageAnnotations(view.pageNumber)) {
      this.drawAnnotation(view, record);
    }
    if (this.drawing?.pageNumber === view.pageNumber) {
      this.drawAnnotation(view, this.drawing);
    }
  }

  /**
   * Where the record in progress on the view's page may paint, CSS px; null when there is none.
   * @param {AnnotationPageView} view
   */
  #inProgressBounds(view) {
    const record = this.drawing;
    return record?.pageNumber === view.pageNumber ? drawingBounds(record, view.cssWidth, view.cssHeight) : null;
  }

  /**
   * Draws one record by type; types the engine does not know draw nothing.
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  drawAnnotation(view, record) {
    if (typeof record !== "object" || record === null) {
      return;
    }
    if (record.type === "comment") {
      this.#drawComment(view, record);
      return;
    }
    const ctx = record.type === "highlight" ? view.highlightCtx : view.ctx;
    const lineWidth = lineWidthFor(record, view.cssWidth);
    ctx.save();
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.strokeStyle = ctx.fillStyle = rgba(record.color, record.opacity);
    ctx.lineWidth = lineWidth;
    switch (record.type) {
      case "highlight":
        this.#drawTextRects(ctx, view, record);
        break;
      case "line":
      case "arrow":
      case "doubleArrow":
      case "dashedLine":
        this.drawLineAnnotation(ctx, view, record, lineWidth);
        break;
      case "rectangle":
      case "filledRectangle":
        this.#drawRectangle(ctx, view, record);
        break;
      case "ellipse":
      case "filledEllipse":
        this.#drawEllipse(ctx, view, record);
        break;
      case "pen":
        this.#drawPen(ctx, view, record);
        break;
    }
    ctx.restore();
  }

  /**
   * One straight shaft, dashed for "dashedLine"; arrow heads are solid.
   * @param {CanvasRenderingContext2D} ctx
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   * @param {number} lineWidth
   */
  drawLineAnnotation(ctx, view, record, lineWidth) {
    if (!isPoint(record.start) || !isPoint(record.end)) {
      return;
    }
    const from = toCss(record.start, view);
    const to = toCss(record.end, view);
    if (record.type === "dashedLine") {
      ctx.setLineDash(dashPattern(lineWidth));
    }
    ctx.beginPath();
    ctx.moveTo(from.x, from.y);
    ctx.lineTo(to.x, to.y);
    ctx.stroke();
    ctx.setLineDash([]);
    if (record.type === "arrow" || record.type === "doubleArrow") {
      this.drawArrowHead(ctx, from, to, lineWidth);
    }
    if (record.type === "doubleArrow") {
      this.drawArrowHead(ctx, to, from, lineWidth);
    }
  }

  /**
   * An open head of two legs at `tip`, pointing away from `from` (along +x when the two coincide).
   * @param {CanvasRenderingContext2D} ctx
   * @param {NormalizedPoint} from CSS px
   * @param {NormalizedPoint} tip CSS px
   * @param {number} lineWidth
   */
  drawArrowHead(ctx, from, tip, lineWidth) {
    const angle = Math.atan2(tip.y - from.y, tip.x - from.x);
    const length = arrowHeadLength(lineWidth);
    ctx.beginPath();
    ctx.moveTo(tip.x - length * Math.cos(angle - ARROW_SPREAD), tip.y - length * Math.sin(angle - ARROW_SPREAD));
    ctx.lineTo(tip.x, tip.y);
    ctx.lineTo(tip.x - length * Math.cos(angle + ARROW_SPREAD), tip.y - length * Math.sin(angle + ARROW_SPREAD));
    ctx.stroke();
  }

  /**
   * Whether a record lies at a page-normalised point.
   * @param {Annotation} record
   * @param {NormalizedPoint} point
   * @param {number} [extraTolerance]
   */
  hitTest(record, point, extraTolerance = 0) {
    return hitTestRecord(record, point, extraTolerance);
  }

  /**
   * The merged text rectangles as one path filled once, so overlaps do not darken.
   * @param {CanvasRenderingContext2D} ctx
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  #drawTextRects(ctx, view, record) {
    if (!Array.isArray(record.rects)) {
      return;
    }
    ctx.beginPath();
    for (const rect of normalizeHighlightRects(record.rects)) {
      ctx.rect(rect.x * view.cssWidth, rect.y * view.cssHeight, rect.width * view.cssWidth, rect.height * view.cssHeight);
    }
    ctx.fill();
  }

  /**
   * Underline on the highlight canvas in the comment's colour; a fixed marker on the annotation canvas.
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  #drawComment(view, record) {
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

  /**
   * @param {CanvasRenderingContext2D} ctx
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  #drawRectangle(ctx, view, record) {
    if (!isPoint(record.start) || !isPoint(record.end)) {
      return;
    }
    const from = toCss(record.start, view);
    const to = toCss(record.end, view);
    const x = Math.min(from.x, to.x);
    const y = Math.min(from.y, to.y);
    const width = Math.abs(to.x - from.x);
    const height = Math.abs(to.y - from.y);
    if (record.type === "filledRectangle") {
      ctx.fillRect(x, y, width, height);
    } else {
      ctx.strokeRect(x, y, width, height);
    }
  }

  /**
   * @param {CanvasRenderingContext2D} ctx
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  #drawEllipse(ctx, view, record) {
    if (!isPoint(record.start) || !isPoint(record.end)) {
      return;
    }
    const from = toCss(record.start, view);
    const to = toCss(record.end, view);
    ctx.beginPath();
    ctx.ellipse((from.x + to.x) / 2, (from.y + to.y) / 2, Math.abs(to.x - from.x) / 2, Math.abs(to.y - from.y) / 2, 0, 0, FULL_TURN);
    if (record.type === "filledEllipse") {
      ctx.fill();
    } else {
      ctx.stroke();
    }
  }

  /**
   * Straight segments through the points; a smoothed pen in progress is smoothed live, a stored one was
   * smoothed once when it ended.
   * @param {CanvasRenderingContext2D} ctx
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  #drawPen(ctx, view, record) {
    if (!isPointList(record.points, 2)) {
      return;
    }
    const inProgress = record.pageNumber !== undefined;
    const points =
      inProgress && record.smoothing > 0 ? smoothPolyline(record.points, record.smoothing, DEFAULT_PROFILE) : record.points;
    ctx.beginPath();
    ctx.moveTo(points[0].x * view.cssWidth, points[0].y * view.cssHeight);
    for (let i = 1; i < points.length; i++) {
      ctx.lineTo(points[i].x * view.cssWidth, points[i].y * view.cssHeight);
    }
    ctx.stroke();
  }
}

globalThis.AnnotationManager = AnnotationManager;
