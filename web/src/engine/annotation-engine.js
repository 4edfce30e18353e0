// The annotation engine: turns pointer input on the pages' annotation canvases and text selections into
// records, erases them, and reports every change. One instance serves every tab. The records and their
// history are its store (record-store.js), the drawing its painter (page-painter.js). What each record
// type is made of, how it is drawn and where it is found comes from its entry in the table of mark types
// (mark-types.js), to which the extension modules add their own.

import { commentAtClick } from "./comments/comment.js";
import { hitTestRecord, markTypeForTool, markTypeOf } from "./mark-types.js";
import { changedPageKeys, createId, shareAnnotations } from "./records.js";
import { RecordStore } from "./record-store.js";
import { commentRecord, readSelectionSnapshot, textHighlightRecord } from "./text-selection.js";
import { ERASER_TOOL, eraserRadius, eraserSamples } from "./eraser/eraser.js";
import { applyToolClasses, DEFAULTS, isDrawingTool } from "./tools.js";
import { freeMarkCanvases, PagePainter } from "./page-painter.js";
import {
  capturePointer,
  clampedPointInBox,
  createPageView,
  PageViews,
  pointInBox,
  releasePointer,
} from "./page-view.js";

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

/** @typedef {import("./page-view.js").AnnotationPageView} AnnotationPageView */
/** @typedef {import("./eraser/eraser.js").EraserStroke} EraserStroke */

export class AnnotationManager {
  /** @type {AnnotationCallbacks} */
  callbacks;

  /** @type {Record<string, any>} the current tool and appearance */
  settings = { ...DEFAULTS };

  /** @type {PageViews} registered pages, in order of registration */
  pages = new PageViews();

  /** @type {(Annotation & { pageNumber: number }) | null} the record in progress */
  drawing = null;

  /** @type {EraserStroke | null} */
  erasing = null;

  /** The records with their history; every change reports once through `#reportChange`. */
  #store = new RecordStore({ onChange: (change) => this.#reportChange(change) });

  /** Draws the pages' records, whole or where they changed. */
  #painter = new PagePainter({ paintRecord: (view, record) => this.drawAnnotation(view, record) });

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
    const view = createPageView({ pageNumber, canvas, highlightCanvas, textLayer, width, height });
    this.pages.register(view, this);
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
    this.pages.clear();
    this.drawing = null;
    if (this.erasing?.changed) {
      this.#store.discardUncommitted();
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
    this.#store.reset(map);
    this.notifyHistory();
    this.render();
  }

  /** @returns {DocumentAnnotations} a copy of the live records */
  getAll() {
    return this.#store.getAll();
  }

  /**
   * The records and their history: tools and extensions add, replace and remove records through it.
   * @returns {RecordStore}
   */
  get store() {
    return this.#store;
  }

  /**
   * The live records: lists of the engine's own over frozen records. A caller that changes a list in
   * place records the change with `commit`.
   * @returns {DocumentAnnotations}
   */
  get annotations() {
    return this.#store.live;
  }

  /**
   * @param {number} pageNumber
   * @returns {Annotation[]} the live list of the page, or an empty list that belongs to nothing
   */
  getPageAnnotations(pageNumber) {
    return this.#store.page(pageNumber);
  }

  /**
   * @param {number} pageNumber
   * @returns {Annotation[]} the live list of the page, created when missing
   */
  ensurePageAnnotations(pageNumber) {
    return this.#store.ensurePage(pageNumber);
  }

  // Tools and settings -------------------------------------------------------------------------------

  /**
   * Changes the tool. A stroke in progress is dropped (its preview goes at once); an eraser stroke cut
   * short keeps what it removed, as one history state.
   * @param {string} tool
   */
  setTool(tool) {
    const dropped = this.#dropInput();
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
    applyToolClasses(view, this.settings.tool);
  }

  // Pointer input -----------------------------------------------------------------------------------

  /**
   * @param {PointerEvent} event
   * @param {AnnotationPageView} view
   * @returns {NormalizedPoint} relative to the annotation canvas's box, clamped to the page
   */
  normalizedPoint(event, view) {
    return clampedPointInBox(event, view.canvas);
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
    const dropped = this.#dropInput();
    if (dropped && dropped.pageNumber !== pageNumber) {
      this.renderPage(dropped.pageNumber);
    }
    capturePointer(view.canvas, event.pointerId);

    if (tool === ERASER_TOOL) {
      this.erasing = { pageNumber, pointerId: event.pointerId, lastPoint: point, changed: false };
      this.eraseAlongPath(pageNumber, point, point);
      return;
    }
    const markType = /** @type {import("./mark-types.js").MarkType} */ (markTypeForTool(tool));
    this.drawing = { id: createId(), pageNumber, ...markType.begin?.({ tool, point, settings: this.settings, view }) };
    this.#paintOrRender(pageNumber, this.#painter.paintChanges);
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
      this.#store.add(pageNumber, stroke);
    } else {
      this.#paintOrRender(pageNumber, this.#painter.paintChanges);
    }
  }

  /**
   * Drops the record in progress and ends the eraser stroke, which keeps what it removed.
   * @returns {(Annotation & { pageNumber: number }) | null} the record dropped, whose preview is still shown
   */
  #dropInput() {
    const dropped = this.drawing;
    this.drawing = null;
    this.#endEraserStroke();
    return dropped;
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
    const removed = eraserSamples(start, end, radius)
      .map((sample) => this.eraseAt(pageNumber, sample, radius))
      .includes(true);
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
    return this.#store.removeUncommitted(pageNumber, (record) => this.hitTest(record, point, brushRadius));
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
    const point = pointInBox(event, textLayer);
    if (!point) {
      return;
    }
    // The marker is drawn on the mark canvas: the click is placed there too, to meet it where it shows.
    const view = this.pages.get(pageNumber);
    const onCanvas = view && pointInBox(event, view.canvas);
    const annotation = commentAtClick(
      this.getPageAnnotations(pageNumber),
      point,
      onCanvas ? { point: onCanvas, cssWidth: view.cssWidth, cssHeight: view.cssHeight } : null,
      (record, at, tolerance) => this.hitTest(record, at, tolerance),
    );
    if (annotation) {
      this.callbacks.onCommentOpen?.({ pageNumber, annotation });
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
    this.#store.add(made.pageNumber, made.record);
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
    this.#store.add(made.pageNumber, made.record);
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
    const text = comment == null ? "" : String(comment).trim();
    // Stored records are shared: the edit replaces the record instead of changing it.
    return (
      text !== "" &&
      this.#store.replace(
        pageNumber,
        (record) => record?.id === annotationId && record.type === "comment",
        (record) => ({ ...record, comment: text, updatedAt: new Date().toISOString() }),
      )
    );
  }

  /**
   * Removes a page's record of any type by id; a page left empty loses its key.
   * @param {number} pageNumber
   * @param {string} annotationId
   * @returns {boolean} whether a record was removed
   */
  deleteAnnotation(pageNumber, annotationId) {
    return this.#store.remove(pageNumber, (record) => record?.id === annotationId);
  }

  // History -----------------------------------------------------------------------------------------

  /** Records the live records as a new history state, reports the change and redraws the changed pages. */
  commit() {
    this.#store.commit();
  }

  /** Undoes the last change; an eraser stroke still in progress counts as that change. */
  undo() {
    this.#endEraserStroke();
    this.#store.undo();
  }

  redo() {
    this.#endEraserStroke();
    this.#store.redo();
  }

  /**
   * Every change of the records (a commit, an undo, a redo): the controller gets its own copy, then the
   * history state, then the changed pages are redrawn.
   * @param {import("./record-store.js").RecordChange} change
   */
  #reportChange({ before, after }) {
    this.callbacks.onChange?.(shareAnnotations(after));
    this.notifyHistory();
    this.#renderChanged(before, after);
  }

  /**
   * Redraws the registered pages whose records differ between two maps, each only where its records
   * changed; the other pages show the same.
   * @param {Readonly<DocumentAnnotations>} before
   * @param {Readonly<DocumentAnnotations>} after
   */
  #renderChanged(before, after) {
    for (const key of changedPageKeys(before, after)) {
      this.#paintOrRender(Number(key), this.#painter.paintChanges);
    }
  }

  /**
   * Paints a page by one of the painter's partial draws (where its records changed, or where its record
   * in progress moved), or whole when that cannot bound its region.
   * @param {number} pageNumber
   * @param {PagePainter["paintChanges"]} paint
   */
  #paintOrRender(pageNumber, paint) {
    const view = this.pages.get(pageNumber);
    const records = this.getPageAnnotations(pageNumber);
    if (!view || !paint.call(this.#painter, view, records, this.#inProgressOn(pageNumber))) {
      this.renderPage(pageNumber);
    }
  }

  /** @param {number} pageNumber the record in progress when it is on that page */
  #inProgressOn(pageNumber) {
    return this.drawing?.pageNumber === pageNumber ? this.drawing : null;
  }

  notifyHistory() {
    this.callbacks.onHistoryChange?.({ canUndo: this.#store.canUndo, canRedo: this.#store.canRedo });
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
    this.#paintOrRender(pageNumber, this.#painter.paintInProgress);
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
