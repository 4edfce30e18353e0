// One page of the continuous view: its article with the page canvas, the two mark canvases and the text
// and link layers, and the one render state of the page, as PDF.js's own page view keeps it. A page the
// library cannot read, and a page it has not handed over yet, are page views without canvas or layers.
import { buildLinkLayer, setLinkLayerInteractive } from "./link-layer.js";
import { createPageArticle, createUnreadablePageArticle, sizedToViewport } from "./page-article.js";
import { canvasBackingStore } from "./page-layout.js";
import { isRenderingCancelled } from "./rendering-cancelled.js";
import { buildTextLayer, setPageScaleProperties } from "./text-layer.js";

/** @typedef {import("./link-layer.js").LinkActions} LinkActions */
/** @typedef {import("./spare-canvases.js").SpareCanvases} SpareCanvases */
/** @typedef {import("./viewer-callbacks.js").PagePreparedEvent} PagePreparedEvent */

/** Where a page's render stands, as PDF.js counts it. */
export const RenderingStates = Object.freeze({
  INITIAL: 0,
  RUNNING: 1,
  /** Stopped short (cancelled): drawn again from the start when next asked. */
  PAUSED: 2,
  FINISHED: 3,
});

/**
 * What a page view needs of the layout it belongs to.
 * @typedef {Object} PageViewHost
 * @property {() => boolean} isCurrent whether the layout still stands
 * @property {() => boolean} linksInteractive whether link layers take the pointer
 * @property {LinkActions} linkActions what the link hitboxes do on click
 * @property {SpareCanvases} spareCanvases page canvases given back by far-away pages
 * @property {(view: PdfPageView) => void} onPrepared the page is about to render for the first time since
 *   it was built or released
 * @property {(view: PdfPageView) => void} onRendered the page's canvas, text and links are done
 */

/**
 * @param {string} className
 * @param {number} pageNumber
 * @param {{ width: number, height: number }} viewport
 */
function createMarkCanvas(className, pageNumber, viewport) {
  const canvas = sizedToViewport(document.createElement("canvas"), viewport);
  canvas.className = className;
  canvas.dataset.pageNumber = String(pageNumber);
  return canvas;
}

/**
 * An empty page canvas at a viewport's size; its backing store is set when the page renders.
 * @param {{ width: number, height: number }} viewport
 */
function createPageCanvas(viewport) {
  const canvas = sizedToViewport(document.createElement("canvas"), viewport);
  canvas.className = "pdf-canvas";
  canvas.width = 0;
  canvas.height = 0;
  return canvas;
}

/**
 * Paints a whole page canvas white.
 * @param {HTMLCanvasElement} canvas
 */
function wipeCanvas(canvas) {
  const context = canvas.getContext("2d", { alpha: false, willReadFrequently: true });
  context.save();
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.fillStyle = "#ffffff";
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.restore();
}

/**
 * Gives back the backing stores of canvases.
 * @param {Array<HTMLCanvasElement|null>} canvases null for the canvases a page view without layers lacks
 */
function freeCanvases(canvases) {
  for (const canvas of canvases) {
    if (canvas) {
      canvas.width = 0;
      canvas.height = 0;
    }
  }
}

/**
 * Asks the library's worker for a page's text and annotations as its canvas render starts: the worker
 * answers while the page's thread draws, where asking once the canvas is done leaves each answer waiting
 * behind the frames that the drawing produces.
 * @param {any} page the PDF.js page
 * @returns {{ textContent: Promise<any>, annotations: Promise<any[]> }}
 */
function requestPageContent(page) {
  const textContent = page.getTextContent();
  const annotations = page.getAnnotations({ intent: "display" });
  // Awaited once the canvas is done; a render cancelled before that leaves them unawaited.
  textContent.catch(() => {});
  annotations.catch(() => {});
  return { textContent, annotations };
}

export class PdfPageView {
  /** @type {number} */ pageNumber;
  /** @type {any} the PDF.js page, or null when the library cannot read it or has not handed it over */
  page = null;
  /** @type {any} the viewport at the layout's scale, CSS px; of a page without layers only its size */
  viewport;
  /** @type {HTMLElement} the page's article */ wrapper;
  /** @type {HTMLElement} */ shell;
  /** @type {HTMLCanvasElement|null} */ canvas = null;
  /** @type {HTMLCanvasElement|null} */ highlightCanvas = null;
  /** @type {HTMLElement|null} */ textLayer = null;
  /** @type {HTMLElement|null} */ linkLayer = null;
  /** @type {HTMLCanvasElement|null} */ annotationCanvas = null;
  /** Whether it stands in for a page the library has not handed over yet. */
  awaited = false;
  renderingState = RenderingStates.INITIAL;

  /** @type {PageViewHost|null} */
  #host = null;
  /** @type {Promise<void>|null} the render in flight, which every caller shares */
  #rendering = null;
  /** @type {any} the PDF.js render task of the page canvas */
  #renderTask = null;
  /** @type {AbortController|null} stops the text layer in flight */
  #textLayerAbort = null;
  /** @type {any} the PDF.js text layer being built */
  #textTask = null;
  /** Whether the host heard of the page since it was built or last released. */
  #prepared = false;

  /**
   * @param {number} pageNumber
   * @param {{ wrapper: HTMLElement, shell: HTMLElement }} article
   * @param {any} viewport
   */
  constructor(pageNumber, { wrapper, shell }, viewport) {
    this.pageNumber = pageNumber;
    this.wrapper = wrapper;
    this.shell = shell;
    this.viewport = viewport;
  }

  /**
   * The page view of a page the library handed over, with its canvases and layers.
   * @param {{ pageNumber: number, page: any, viewport: any, host: PageViewHost }} options
   */
  static forPage({ pageNumber, page, viewport, host }) {
    const view = new PdfPageView(pageNumber, createPageArticle(pageNumber, viewport), viewport);
    view.page = page;
    view.#host = host;
    setPageScaleProperties(view.shell, viewport);
    view.canvas = createPageCanvas(viewport);
    view.highlightCanvas = createMarkCanvas("highlight-canvas", pageNumber, viewport);
    view.textLayer = sizedToViewport(document.createElement("div"), viewport);
    view.textLayer.className = "textLayer";
    view.textLayer.style.setProperty("--scale-factor", String(viewport.scale));
    view.linkLayer = sizedToViewport(document.createElement("div"), viewport);
    view.linkLayer.className = "linkLayer";
    setLinkLayerInteractive(view.linkLayer, host.linksInteractive());
    view.annotationCanvas = createMarkCanvas("annotation-canvas pass-through", pageNumber, viewport);
    view.shell.append(view.canvas, view.highlightCanvas, view.textLayer, view.linkLayer, view.annotationCanvas);
    return view;
  }

  /**
   * A page the library cannot read: its article says so; it never renders and is never prepared.
   * @param {number} pageNumber
   * @param {{ width: number, height: number }} size CSS px
   */
  static unreadable(pageNumber, { width, height }) {
    return new PdfPageView(pageNumber, createUnreadablePageArticle(pageNumber, { width, height }), { width, height });
  }

  /**
   * The stand-in of a page the library has not handed over yet: an empty article at the size given.
   * @param {number} pageNumber
   * @param {{ width: number, height: number }} size CSS px
   */
  static awaited(pageNumber, { width, height }) {
    const view = new PdfPageView(pageNumber, createPageArticle(pageNumber, { width, height }), { width, height });
    view.awaited = true;
    return view;
  }

  /**
   * What the owner registers for marks before the page first renders.
   * @returns {PagePreparedEvent}
   */
  preparedEvent() {
    return {
      pageNumber: this.pageNumber,
      canvas: /** @type {HTMLCanvasElement} */ (this.annotationCanvas),
      highlightCanvas: /** @type {HTMLCanvasElement} */ (this.highlightCanvas),
      textLayer: /** @type {HTMLElement} */ (this.textLayer),
      width: this.viewport.width,
      height: this.viewport.height,
    };
  }

  get rendered() {
    return this.renderingState === RenderingStates.FINISHED;
  }

  /** @returns {Promise<void>|null} the render in flight, which every caller shares */
  get rendering() {
    return this.#rendering;
  }

  /** @returns {any} the PDF.js render task of the page canvas, or null */
  get renderTask() {
    return this.#renderTask;
  }

  /** @returns {any} the PDF.js text layer being built, or null */
  get textTask() {
    return this.#textTask;
  }

  /** @returns {boolean} whether the host heard of the page since it was built or last released */
  get annotationRegistered() {
    return this.#prepared;
  }

  /**
   * Renders the page once: its canvas, then its text and link layers. Callers asking while it renders
   * share that render; a page without canvas, a finished page and a page of a layout that is gone
   * resolve at once.
   * @returns {Promise<void>}
   */
  draw() {
    const host = this.#host;
    if (!host || this.rendered || !host.isCurrent()) {
      return Promise.resolve();
    }
    if (this.#rendering) {
      return this.#rendering;
    }
    this.renderingState = RenderingStates.RUNNING;
    const rendering = this.#draw(host)
      .then(
        (finished) => {
          this.renderingState = finished ? RenderingStates.FINISHED : RenderingStates.INITIAL;
          if (finished) {
            this.wrapper.classList.add("is-rendered");
            host.onRendered(this);
          }
        },
        (error) => {
          this.renderingState = isRenderingCancelled(error) ? RenderingStates.PAUSED : RenderingStates.INITIAL;
          throw error;
        },
      )
      .finally(() => {
        this.#rendering = null;
      });
    this.#rendering = rendering;
    return rendering;
  }

  /**
   * @param {PageViewHost} host
   * @returns {Promise<boolean>} whether the page is complete; false when its layout went meanwhile
   */
  async #draw(host) {
    const { width, height, transform } = canvasBackingStore(this.viewport, globalThis.devicePixelRatio);
    if (!this.#prepared) {
      // Swapped in before the page is announced: whoever draws from the page canvas finds it then.
      this.#takeSpareCanvas(host.spareCanvases.take(width, height));
      this.#prepared = true;
      host.onPrepared(this);
    }
    const content = requestPageContent(this.page);
    const canvas = /** @type {HTMLCanvasElement} */ (this.canvas);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    let finished = false;
    try {
      const renderTask = this.page.render({
        // Drawn in main memory, as the library draws its own canvases: on a machine without a GPU an
        // accelerated canvas is rasterised in software at many times the cost.
        canvasContext: canvas.getContext("2d", { alpha: false, willReadFrequently: true }),
        viewport: this.viewport,
        ...(transform && { transform }),
      });
      this.#renderTask = renderTask;
      // Kept out of the picture until something is drawn on it: each frame that shows a changed canvas
      // copies all of its pixels to the compositor, and a page drawn in one slice would be copied twice,
      // blank and then drawn. The first call comes before anything is drawn; later ones come between the
      // slices of a long page, which shows as it is drawn.
      canvas.style.visibility = "hidden";
      let slices = 0;
      renderTask.onContinue = (/** @type {() => void} */ next) => {
        if (slices++ > 0) {
          canvas.style.visibility = "";
        }
        next();
      };
      try {
        await renderTask.promise;
      } finally {
        canvas.style.visibility = "";
        if (this.#renderTask === renderTask) {
          this.#renderTask = null;
        }
      }
      if (!host.isCurrent()) {
        return false;
      }
      const textLayerAbort = new AbortController();
      this.#textLayerAbort = textLayerAbort;
      await buildTextLayer({
        pageNumber: this.pageNumber,
        container: /** @type {HTMLElement} */ (this.textLayer),
        viewport: this.viewport,
        textContent: content.textContent,
        isCurrent: host.isCurrent,
        signal: textLayerAbort.signal,
        onTask: (task) => {
          this.#textTask = task;
        },
      });
      await buildLinkLayer(this, {
        isCurrent: host.isCurrent,
        interactive: host.linksInteractive,
        actions: host.linkActions,
        annotations: content.annotations,
      });
      finished = host.isCurrent();
      return finished;
    } finally {
      if (!finished) {
        // A failed or stopped render leaves no backing store behind.
        freeCanvases([canvas]);
      }
    }
  }

  /**
   * Puts a spare canvas of the right size in place of the empty page canvas.
   * @param {HTMLCanvasElement|null} spare
   */
  #takeSpareCanvas(spare) {
    if (spare) {
      // Until the library's first fill, the page would show the image of the page the canvas came from.
      wipeCanvas(spare);
      this.canvas?.replaceWith(sizedToViewport(spare, this.viewport));
      this.canvas = spare;
    }
  }

  /** Stops the render in flight, if any, canvas and text layer. Safe to call twice. */
  cancel() {
    try {
      this.#renderTask?.cancel();
    } catch {
      // A task that already ended may refuse; there is nothing left to stop.
    }
    this.#textLayerAbort?.abort();
    this.#textLayerAbort = null;
  }

  /** Stops the render and frees every backing store: the page view is discarded. */
  destroy() {
    this.cancel();
    freeCanvases([this.canvas, this.highlightCanvas, this.annotationCanvas]);
  }

  /**
   * Frees a far-away page's backing stores and text; it is prepared and rendered again, marks and all,
   * when it comes near. The page canvas goes to the spare canvases when they take it.
   * @returns {boolean} whether the host had heard of the page, and so must forget it
   */
  release() {
    if (!this.rendered || !this.#host) {
      return false;
    }
    this.renderingState = RenderingStates.INITIAL;
    this.wrapper.classList.remove("is-rendered");
    const canvas = /** @type {HTMLCanvasElement} */ (this.canvas);
    this.canvas = createPageCanvas(this.viewport);
    canvas.replaceWith(this.canvas);
    if (!this.#host.spareCanvases.keep(canvas)) {
      freeCanvases([canvas]);
    }
    freeCanvases([this.highlightCanvas, this.annotationCanvas]);
    this.textLayer?.replaceChildren();
    this.page.cleanup();
    const prepared = this.#prepared;
    this.#prepared = false;
    return prepared;
  }

  /**
   * Lets the link hitboxes take the pointer, or not.
   * @param {boolean} interactive
   */
  setLinksInteractive(interactive) {
    if (this.linkLayer) {
      setLinkLayerInteractive(this.linkLayer, interactive);
    }
  }
}
