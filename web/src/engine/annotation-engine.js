// The annotation engine: turns pointer input on the pages' annotation canvases into records, erases
// them, keeps the current document's records with their undo history, reports every change, and draws
// the records on each page's two mark canvases. One instance serves every tab. What each record type
// is made of, how it is drawn and where it is found comes from its entry in the table of mark types
// (mark-types.js), to which the extension modules add their own.

import { AnnotationHistory } from "./history.js";
import { COMMENT_HIT_RADIUS, hitsCommentMarker } from "./comments/comment.js";
import { hitTestRecord, markTypeForTool, markTypeOf } from "./mark-types.js";
import {
  changedPageKeys,
  copyAnnotations,
  createId,
  pageKey,
  shareAnnotations,
  snapshotAnnotations,
} from "./records.js";
import { commentRecord, readSelectionSnapshot, textHighlightRecord } from "./text-selection.js";
import { ERASER_TOOL, eraserRadius, eraserSamples } from "./eraser/eraser.js";
import { DEFAULTS, isDrawingTool, toolModeClasses } from "./tools.js";
import { freeMarkCanvases, PagePainter } from "./page-painter.js";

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

  /** Draws the pages' records, whole or where they changed. */
  #painter = new PagePainter({ paintRecord: (view, record) => this.drawAnnotation(view, record) });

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
    // In main memory, like the page canvas under it: the styles multiply this canvas into the page, and
    // WebKit draws that blend only while neither canvas is a GPU layer of its own (otherwise the
    // highlights cover the text with their colour where they should tint it).
    const highlightCtx = /** @type {CanvasRenderingContext2D} */ (
      highlightCanvas.getContext("2d", { willReadFrequently: true })
    );

    this.#pageListeners.get(pageNumber)?.abort();
    const listeners = new AbortController();
    const { signal } = listeners;
    canvas.addEventListener("pointerdown", (event) => this.onPointerDown(event, pageNumber), { signal });
    canvas.addEventListener("pointermove", (event) => this.onPointerMove(event, pageNumber), { signal });
    canvas.addEventListener("pointerup", (event) => this.onPointerUp(event, pageNumber), { signal });
    canvas.addEventListener("pointercancel", (event) => this.onPointerUp(event, pageNumber), { signal });
    textLayer.addEventListener("mouseup", (event) => this.handleTextSelection(event, pageNumber, textLayer), {
      signal,
    });
    textLayer.addEventListener("click", (event) => this.openCommentAt(event, pageNumber, textLayer), { signal });
    this.#pageListeners.set(pageNumber, listeners);

    /** @type {AnnotationPageView} */
    const view = {
      pageNumber,
      canvas,
      ctx,
      highlightCanvas,
      highlightCtx,
      textLayer,
      cssWidth,
      cssHeight,
      deviceRatio,
    };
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

  /**
   * A pointer down with the eraser or a tool of a registered mark type starts a stroke on the page.
   * @param {PointerEvent} event
   * @param {number} pageNumber
   */
  onPointerDown(event, pageNumber) {
    const view = this.pages.get(pageNumber);
    const { tool } = this.settings;
    if (!view || !isDrawingTool(tool)) {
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

    if (tool === ERASER_TOOL) {
      this.erasing = { pageNumber, pointerId: event.pointerId, lastPoint: point, changed: false };
      this.eraseAlongPath(pageNumber, point, point);
      return;
    }
    const markType = /** @type {import("./mark-types.js").MarkType} */ (markTypeForTool(tool));
    this.drawing = { id: createId(), pageNumber, ...markType.begin?.({ tool, point, settings: this.settings, view }) };
    this.#renderChanges(pageNumber);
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
    markTypeOf(record.type)?.extend?.(record, this.normalizedPoint(event, view));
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
    const { pageNumber: _inProgress, ...ended } = record;
    const markType = markTypeOf(ended.type);
    const stroke = markType?.finish?.(ended) ?? ended;
    if (markType?.storable?.(stroke)) {
      this.ensurePageAnnotations(pageNumber).push(stroke);
      this.commit();
    } else {
      this.#renderChanges(pageNumber);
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
        ? {
            x: (event.clientX - canvasBox.left) / canvasBox.width,
            y: (event.clientY - canvasBox.top) / canvasBox.height,
          }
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
   * Redraws the registered pages whose records differ between two maps, each only where its records
   * changed; the other pages show the same.
   * @param {Readonly<DocumentAnnotations>} before
   * @param {Readonly<DocumentAnnotations>} after
   */
  #renderChanged(before, after) {
    for (const key of changedPageKeys(before, after)) {
      this.#renderChanges(Number(key));
    }
  }

  /**
   * Redraws where a page's records differ from those its canvases show, and where its record in
   * progress lay and now lies; the page whole when that region is not known.
   * @param {number} pageNumber
   */
  #renderChanges(pageNumber) {
    const view = this.pages.get(pageNumber);
    if (
      !view ||
      !this.#painter.paintChanges(view, this.getPageAnnotations(pageNumber), this.#inProgressOn(pageNumber))
    ) {
      this.renderPage(pageNumber);
    }
  }

  /** @param {number} pageNumber the record in progress when it is on that page */
  #inProgressOn(pageNumber) {
    return this.drawing?.pageNumber === pageNumber ? this.drawing : null;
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
    if (view) {
      this.#painter.paintWhole(view, this.getPageAnnotations(pageNumber), this.#inProgressOn(pageNumber));
    }
  }

  /**
   * Redraws what a pointer move of the record in progress changes: only the region where that record
   * lay and now lies. A page whose record in progress was not drawn by the last draw is drawn whole.
   * @param {number} pageNumber
   */
  renderDrawing(pageNumber) {
    const view = this.pages.get(pageNumber);
    if (
      !view ||
      !this.#painter.paintInProgress(view, this.getPageAnnotations(pageNumber), this.#inProgressOn(pageNumber))
    ) {
      this.renderPage(pageNumber);
    }
  }

  /**
   * Draws one record by its type's entry; types the table does not hold draw nothing.
   * @param {AnnotationPageView} view
   * @param {Annotation} record
   */
  drawAnnotation(view, record) {
    if (typeof record === "object" && record !== null) {
      markTypeOf(record.type)?.paint(view, record);
    }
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
}

globalThis.AnnotationManager = AnnotationManager;
