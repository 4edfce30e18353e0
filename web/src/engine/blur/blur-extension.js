// The blur extension. Its engine half registers the mark type "blur" (made by the tool of the same
// name): the user drags a box over a page and the page's content inside it is shown blurred, drawn
// from the page canvas at every redraw, and laid over the page as a blurred image in the marked copy. Its
// viewer half redraws a page's marks after every page render, so blur boxes show the fresh image, and
// renders single pages apart from the page views for the writer of the marked copy. Both halves are
// published as subclasses in the slots `AnnotationManager` and `PdfViewer`, and reached by others
// through the registry `BriselBlurExtension`.

import {
  BLUR_TOOL,
  blurIntensitySetting,
  blurRadius,
  blurSourceRegion,
  DEFAULT_BLUR_INTENSITY,
  hitsBlurBox,
  isStorableBlur,
} from "./blur-geometry.js";
import { blurredPatch } from "./blur-patch.js";
import { BlurPatchCache } from "./blur-patch-cache.js";
import { isPoint, rectFromAnnotation } from "../geometry.js";
import { registerMarkType } from "../mark-types.js";

/** @typedef {import("../annotation-engine.js").AnnotationPageView} AnnotationPageView */
/** @typedef {import("../annotation-engine.js").AnnotationCallbacks} AnnotationCallbacks */
/** @typedef {import("../../viewer/pdf-viewer.js").ViewerElements} ViewerElements */
/** @typedef {import("../../viewer/pdf-viewer.js").ViewerCallbacks} ViewerCallbacks */
/** @typedef {import("../records.js").Annotation} Annotation */
/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */

/**
 * @typedef {Object} BlurExtensionRegistry
 * @property {any} annotations the live engine, or null before one is constructed
 * @property {any} viewer the live viewer, or null before one is constructed
 * @property {typeof rectFromAnnotation} rectFromAnnotation the box of a two-point record at a size
 */

const NO_DOCUMENT = "Nenhum PDF aberto.";
/** Boxes smaller than a pixel on screen are not drawn: there is nothing to hide at that zoom. */
const MIN_DRAWN_BOX = 1;
/** A faint light veil tells a blurred box from a page that is merely out of focus. */
const BLUR_VEIL = "rgba(255,255,255,.08)";
/** Shown while the page has no image to blur yet (before its render, or once freed far away). */
const BLUR_PLACEHOLDER = "rgba(148,163,184,.52)";
const PREVIEW_OUTLINE = "rgba(37,99,235,.9)";
const PREVIEW_OUTLINE_WIDTH = 1.5;
const PREVIEW_DASH = Object.freeze([5, 4]);
/** Canvas pixels per PDF point of a page rendered for export, unless the caller says otherwise. */
const EXPORT_SCALE = 2;

/** @type {BlurExtensionRegistry} */
const registry = (globalThis.BriselBlurExtension ??= { annotations: null, viewer: null });

/** The engine class standing when this module loads: the base engine, by the load order. */
const BaseAnnotations = globalThis.AnnotationManager;

/** The blurred patches of each page view, kept between draws. @type {WeakMap<AnnotationPageView, BlurPatchCache>} */
const patchCaches = new WeakMap();

/**
 * The page image inside the box, blurred, under a faint veil; the box in progress gets a dashed outline.
 * @param {AnnotationPageView & { pdfCanvas?: HTMLCanvasElement | null }} view
 * @param {Annotation} record
 */
function paintBlur(view, record) {
  if (!isPoint(record.start) || !isPoint(record.end)) {
    return;
  }
  const { cssWidth, cssHeight, ctx } = view;
  const box = rectFromAnnotation(/** @type {any} */ (record), cssWidth, cssHeight);
  if (box.pixelWidth < MIN_DRAWN_BOX || box.pixelHeight < MIN_DRAWN_BOX) {
    return;
  }
  ctx.save();
  ctx.beginPath();
  ctx.rect(box.x, box.y, box.pixelWidth, box.pixelHeight);
  ctx.clip();
  const source = view.pdfCanvas;
  if (source && source.width > 0 && source.height > 0) {
    const { patch, region, ratioX, ratioY, kept } = patchOf(view, source, box, record);
    ctx.drawImage(patch.canvas, region.left / ratioX, region.top / ratioY, patch.width, patch.height);
    if (!kept) {
      patch.canvas.width = patch.canvas.height = 0;
    }
    ctx.fillStyle = BLUR_VEIL;
  } else {
    // No page image (not rendered yet, or freed): nothing kept can still be shown.
    patchCaches.get(view)?.clear();
    ctx.fillStyle = BLUR_PLACEHOLDER;
  }
  ctx.fillRect(box.x, box.y, box.pixelWidth, box.pixelHeight);
  if (record.pageNumber !== undefined) {
    ctx.setLineDash(PREVIEW_DASH);
    ctx.lineWidth = PREVIEW_OUTLINE_WIDTH;
    ctx.strokeStyle = PREVIEW_OUTLINE;
    ctx.strokeRect(box.x, box.y, box.pixelWidth, box.pixelHeight);
  }
  ctx.restore();
}

/**
 * The blurred patch of a box, kept for the next draws of the page.
 * @param {AnnotationPageView} view
 * @param {HTMLCanvasElement} source the page image
 * @param {{ x: number, y: number, pixelWidth: number, pixelHeight: number }} box CSS px
 * @param {Annotation} record
 */
function patchOf(view, source, box, record) {
  let cache = patchCaches.get(view);
  if (!cache) {
    cache = new BlurPatchCache();
    patchCaches.set(view, cache);
  }
  const { cssWidth, cssHeight } = view;
  const ratioX = source.width / cssWidth;
  const ratioY = source.height / cssHeight;
  const radius = blurRadius(record.blurIntensity);
  const make = () => {
    const region = blurSourceRegion(box, radius, { width: source.width, height: source.height, ratioX, ratioY });
    // Blurred at CSS-pixel size, so the radius means the same on every screen.
    return { region, patch: blurredPatch(source, region, region.width / ratioX, region.height / ratioY, radius) };
  };
  // The box in progress changes at every move: its patches are not kept.
  const kept = record.pageNumber === undefined;
  const { patch, region } = kept ? cache.patchFor(source, view, box, radius, make) : make();
  return { patch, region, ratioX, ratioY, kept };
}

/** @type {import("../mark-types.js").MarkType} */
export const BLUR_MARK = Object.freeze({
  type: BLUR_TOOL,
  tools: [BLUR_TOOL],
  begin: ({ point, settings }) => ({
    type: BLUR_TOOL,
    start: point,
    end: point,
    blurIntensity: blurIntensitySetting(settings.blurIntensity),
  }),
  extend: (record, point) => {
    record.end = point;
  },
  storable: isStorableBlur,
  hitTest: hitsBlurBox,
  paint: paintBlur,
  paintPdf: async (marks, record) => {
    if (isPoint(record.start) && isPoint(record.end)) {
      await marks.blur(record);
    }
  },
});

export class BlurAnnotations extends BaseAnnotations {
  /** @param {AnnotationCallbacks} [callbacks] */
  constructor(callbacks) {
    super(callbacks);
    this.settings.blurIntensity = DEFAULT_BLUR_INTENSITY;
    registry.annotations = this;
  }

  /**
   * The base registration, then the page canvas the page's blur boxes are drawn from.
   * @param {number} pageNumber
   * @param {HTMLCanvasElement} canvas
   * @param {HTMLCanvasElement} highlightCanvas
   * @param {HTMLElement} textLayer
   * @param {number} width
   * @param {number} height
   */
  registerPage(pageNumber, canvas, highlightCanvas, textLayer, width, height) {
    super.registerPage(pageNumber, canvas, highlightCanvas, textLayer, width, height);
    const view = this.pages.get(pageNumber);
    if (view) {
      view.pdfCanvas = canvas.closest(".page-shell")?.querySelector(".pdf-canvas") ?? null;
    }
  }

  /**
   * Draws the page whole; blur patches that the draw no longer uses are freed.
   * @param {number} pageNumber
   */
  renderPage(pageNumber) {
    const view = this.pages.get(pageNumber);
    const cache = view && patchCaches.get(view);
    cache?.beginDraw();
    super.renderPage(pageNumber);
    cache?.endDraw();
  }

  /**
   * Forgets the blurred patches of a page: its page image has been drawn anew or freed. The viewer
   * calls this after each page render, and whoever frees a page's canvases should too.
   * @param {number} pageNumber
   */
  forgetPageImage(pageNumber) {
    const view = this.pages.get(pageNumber);
    if (view) {
      patchCaches.get(view)?.clear();
    }
  }
}

/** The viewer class standing when this module loads: the base viewer, by the load order. */
const BaseViewer = globalThis.PdfViewer;

export class BlurViewer extends BaseViewer {
  /**
   * @param {ViewerElements} elements
   * @param {ViewerCallbacks} [callbacks]
   */
  constructor(elements, callbacks) {
    const given = callbacks ?? {};
    super(elements, {
      ...given,
      onPageRendered(payload) {
        given.onPageRendered?.(payload);
        registry.annotations?.forgetPageImage?.(payload.pageNumber);
        registry.annotations?.renderPage(payload.pageNumber);
      },
    });
    registry.viewer = this;
  }

  /**
   * One page as the PDF library draws it, on white, at `scale` canvas pixels per PDF point, apart
   * from the page views: no text or link layer, no marks, and no effect on the view or its layout.
   * @param {number} pageNumber from 1
   * @param {number} [scale]
   * @returns {Promise<HTMLCanvasElement>}
   */
  async renderPageForExport(pageNumber, scale = EXPORT_SCALE) {
    const pdf = this.pdf;
    if (!pdf) {
      throw new Error(NO_DOCUMENT);
    }
    const page = await pdf.getPage(pageNumber);
    const viewport = page.getViewport({ scale });
    const canvas = document.createElement("canvas");
    canvas.width = Math.ceil(viewport.width);
    canvas.height = Math.ceil(viewport.height);
    // Kept in main memory: the writer reads its pixels back, which a GPU canvas makes slow. The PDF
    // library fills the canvas with white before drawing the page.
    const ctx = /** @type {CanvasRenderingContext2D} */ (
      canvas.getContext("2d", { alpha: false, willReadFrequently: true })
    );
    // The library's default intent and annotation mode, as the page views render: the file's own
    // annotations are drawn as the screen shows them (those hidden on screen, a stamp meant for print
    // only, are not), so a blur patch is cut from the picture the user saw blurred. This intent waits
    // for a display frame between the slices of a page; the writers keep frames cheap meanwhile (their
    // busy overlay covers the document: `COPY_WAIT` in export/shown-pages.js).
    await page.render({ canvasContext: ctx, viewport }).promise;
    return canvas;
  }

  /**
   * One page's visible box and rotation as this viewer lays the page out (the library's own fallback
   * for a missing or empty box included), for the writer to place marks where they were shown.
   * @param {number} pageNumber from 1
   * @returns {Promise<{ view: number[], rotation: number }>} `view`: `[x0, y0, x1, y1]`, points
   */
  async pageBoxForExport(pageNumber) {
    const pdf = this.pdf;
    if (!pdf) {
      throw new Error(NO_DOCUMENT);
    }
    const page = await pdf.getPage(pageNumber);
    return { view: [...page.view], rotation: page.rotate };
  }
}

registerMarkType(BLUR_MARK);
globalThis.AnnotationManager = BlurAnnotations;
globalThis.PdfViewer = BlurViewer;
registry.rectFromAnnotation = rectFromAnnotation;
