// The continuous page view: opens a PDF from a file's bytes, lays every page out, renders the pages
// near the visible area, follows the current page, zooms and navigates. Published as `PdfViewer` so
// that a later module can put a subclass in its place.
import { createBytesRangeTransport, RANGE_CHUNK_BYTES } from "./bytes-range-transport.js";
import { documentIdentity, isMarkedCopy } from "./identity.js";
import { LeftDocument } from "./left-document.js";
import {
  buildLinkLayer,
  destinationFraction,
  LINK_NOTICES,
  resolveDestination,
  resolveDestinationPage,
  setLinkLayerInteractive,
} from "./link-layer.js";
import { createPageArticle, createUnreadablePageArticle, sizedToViewport } from "./page-article.js";
import { canvasBackingStore, clampPageNumber, mostVisiblePage } from "./page-layout.js";
import { RenderedPages } from "./rendered-pages.js";
import { isRenderingCancelled } from "./rendering-cancelled.js";
import { SpareCanvases } from "./spare-canvases.js";
import { buildTextLayer, cancelTextLayer, setPageScaleProperties } from "./text-layer.js";
import { anchorRatios, anchorScrollOffset, clampPointToRect, pointScrollOffset } from "./zoom-anchor.js";
import { clampPdfZoom, DEFAULT_PDF_ZOOM, fitWidthScale, nextWheelZoom, steppedZoom } from "./zoom.js";

/** @typedef {import("./zoom-anchor.js").ZoomAnchor} ZoomAnchor */

/**
 * @typedef {Object} ViewerElements
 * @property {HTMLElement} pagesContainer holds the page articles
 * @property {HTMLElement} viewerArea the scrolling document area
 */

/**
 * @typedef {Object} PagePreparedEvent
 * @property {number} pageNumber
 * @property {HTMLCanvasElement} canvas the annotation canvas
 * @property {HTMLCanvasElement} highlightCanvas
 * @property {HTMLElement} textLayer
 * @property {number} width viewport width, CSS px
 * @property {number} height viewport height, CSS px
 */

/**
 * @typedef {Object} PageChangeEvent
 * @property {number} pageNumber
 * @property {number} pageCount
 * @property {number} scale
 */

/**
 * @typedef {Object} ViewerCallbacks
 * @property {() => void} [onPagesCleared] all page views were discarded
 * @property {(event: PagePreparedEvent) => void} [onPagePrepared] a page view is about to render first
 * @property {(event: PageChangeEvent) => void} [onLayoutReady] a layout has completed
 * @property {(event: PageChangeEvent) => void} [onPageChanged] the current page changed or was confirmed
 * @property {(event: { pageNumber: number }) => void} [onPageRendered] a page's render has completed
 * @property {(event: { pageNumber: number }) => void} [onPageReleased] a far-away page gave its canvases
 *   back; it is prepared again before it renders again
 * @property {(text: string) => void} [onMessage] a notice for the user
 */

/**
 * A page of the layout. A page that the library cannot read stands in the layout as a page view whose
 * `page` is null: its article says so, it has no canvas and no layer (those fields are null), it never
 * renders and is never announced through `onPagePrepared`.
 * @typedef {Object} PageView
 * @property {number} pageNumber
 * @property {any} page the PDF.js page, or null when the library cannot read it
 * @property {any} viewport the page's viewport at the layout's scale, CSS px; for an unreadable page only
 *   its `width` and `height`
 * @property {HTMLElement} wrapper the page's article
 * @property {HTMLElement} shell
 * @property {HTMLCanvasElement|null} canvas the page canvas
 * @property {HTMLCanvasElement|null} highlightCanvas
 * @property {HTMLElement|null} textLayer
 * @property {HTMLElement|null} linkLayer
 * @property {HTMLCanvasElement|null} annotationCanvas
 * @property {boolean} rendered
 * @property {Promise<void>|null} rendering the render in flight
 * @property {any} renderTask the PDF.js render task of the page canvas
 * @property {any} textTask the PDF.js text layer being built, or null
 * @property {boolean} annotationRegistered whether onPagePrepared was called since the page view was
 *   built or last released
 * @property {boolean} awaited whether it stands in for a page the library has not handed over yet
 */

const PDF_ENGINE_MISSING = "O mecanismo local de PDF não foi carregado.";
/** Pages render once they come this close (CSS px) above or below the visible part of the document area. */
const RENDER_MARGIN = 1000;
const RENDER_ROOT_MARGIN = `${RENDER_MARGIN}px 0px`;
/** The share of a page that must reach into that band. */
const RENDER_THRESHOLD = 0.01;
/** Quiet time that closes a burst of Ctrl+wheel input. */
const WHEEL_ZOOM_QUIET_MS = 55;

/**
 * Destroys loading tasks that are no longer used, ignoring their errors: a document that failed to load
 * has nothing left to stop.
 * @param {any[]} loadingTasks entries may be null
 */
async function destroyLoadingTasks(loadingTasks) {
  await Promise.all(loadingTasks.map((task) => task?.destroy().catch(() => {})));
}

/**
 * Addresses of PDF.js's WebAssembly image decoders (JBIG2, JPEG 2000), character maps and standard
 * fonts, which the build places in `pdfjs/` beside the index page. Resolving against the document
 * keeps them right under the shell's own URL scheme too.
 */
function pdfjsResourceOptions() {
  const base = new URL("pdfjs/", document.baseURI);
  return {
    wasmUrl: new URL("wasm/", base).href,
    cMapUrl: new URL("cmaps/", base).href,
    cMapPacked: true,
    standardFontDataUrl: new URL("standard_fonts/", base).href,
  };
}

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
 * A page as the library gave it, or the reason it could not read it.
 * @typedef {{ page: any, error: null } | { page: null, error: unknown }} PageRequest
 */

/**
 * Asks the library for every page at once: its worker answers them one after another, where asking
 * for each page only once the previous one arrived costs a round trip to the worker per page. The first
 * page, whose size the pages not yet handed over take, and the target page are asked for first. Each
 * request settles, so that a page the library cannot read (a damaged page tree) leaves the others be.
 * @param {any} pdf
 * @param {number} target
 * @returns {Promise<PageRequest>[]} in page order
 */
function requestAllPages(pdf, target) {
  /** @type {Promise<PageRequest>[]} */
  const requests = new Array(pdf.numPages);
  const request = (/** @type {number} */ pageNumber) => {
    requests[pageNumber - 1] ??= pdf.getPage(pageNumber).then(
      (page) => ({ page, error: null }),
      (error) => ({ page: null, error }),
    );
  };
  request(1);
  request(target);
  for (let pageNumber = 2; pageNumber <= pdf.numPages; pageNumber++) {
    request(pageNumber);
  }
  return requests;
}

/**
 * The viewport of the first readable page after a page: an unreadable page at the start of the document
 * takes its size.
 * @param {Promise<PageRequest>[]} pages
 * @param {number} pageNumber
 * @param {number} scale
 * @returns {Promise<any>} null when no later page can be read
 */
async function nextReadableViewport(pages, pageNumber, scale) {
  for (const request of pages.slice(pageNumber)) {
    const { page } = await request;
    if (page) {
      return page.getViewport({ scale });
    }
  }
  return null;
}

/**
 * The first page that the library can read.
 * @param {any} pdf
 * @returns {Promise<any>} the page; rejects with the first page's error when no page can be read
 */
async function firstReadablePage(pdf) {
  let firstError = null;
  for (let pageNumber = 1; pageNumber <= pdf.numPages; pageNumber++) {
    try {
      return await pdf.getPage(pageNumber);
    } catch (error) {
      firstError ??= error;
    }
  }
  throw firstError;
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

/**
 * A page view without a canvas or layers.
 * @param {number} pageNumber
 * @param {{ wrapper: HTMLElement, shell: HTMLElement }} article
 * @param {{ width: number, height: number }} size CSS px
 * @param {boolean} awaited whether the page is still on its way from the library
 * @returns {PageView}
 */
function createEmptyPageView(pageNumber, { wrapper, shell }, { width, height }, awaited) {
  return {
    pageNumber,
    page: null,
    viewport: { width, height },
    wrapper,
    shell,
    canvas: null,
    highlightCanvas: null,
    textLayer: null,
    linkLayer: null,
    annotationCanvas: null,
    rendered: false,
    rendering: null,
    renderTask: null,
    textTask: null,
    annotationRegistered: false,
    awaited,
  };
}

/**
 * The page view of a page that the library cannot read.
 * @param {number} pageNumber
 * @param {{ width: number, height: number }} size CSS px
 * @returns {PageView}
 */
function createUnreadablePageView(pageNumber, size) {
  return createEmptyPageView(pageNumber, createUnreadablePageArticle(pageNumber, size), size, false);
}

/**
 * The stand-in of a page that the library has not handed over yet: an empty article at the size given.
 * @param {number} pageNumber
 * @param {{ width: number, height: number }} size CSS px
 * @returns {PageView}
 */
function createAwaitedPageView(pageNumber, size) {
  return createEmptyPageView(pageNumber, createPageArticle(pageNumber, size), size, true);
}

/**
 * Waits until the next frame has been drawn, so that what changed before it is on screen.
 * @returns {Promise<void>}
 */
function afterNextFrame() {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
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
 * @param {Array<HTMLCanvasElement|null>} canvases null for the canvases an unreadable page lacks
 */
function freeCanvases(canvases) {
  for (const canvas of canvases) {
    if (canvas) {
      canvas.width = 0;
      canvas.height = 0;
    }
  }
}

export class PdfViewer {
  /** @type {HTMLElement} */ pagesContainer;
  /** @type {HTMLElement} */ viewerArea;
  /** @type {ViewerCallbacks} */ callbacks;
  /** @type {any} the open PDF.js document */ pdf = null;
  /** @type {any} the PDF.js loading task of `pdf` */ loadingTask = null;
  /** @type {Uint8Array|null} the opened file's bytes, never altered */ fileBytes = null;
  fileName = "";
  documentId = "";
  pageNumber = 1;
  scale = DEFAULT_PDF_ZOOM;
  /** @type {Map<number, PageView>} */ pageViews = new Map();
  /** @type {IntersectionObserver|null} */ renderObserver = null;
  layoutToken = 0;
  scrollFrame = 0;
  /** @type {{ clientX: number, clientY: number, deltaY: number }|null} */ wheelZoomRequest = null;
  wheelZoomTimer = 0;
  wheelZoomRunning = false;
  linksInteractive = true;

  /** Rendered pages of the current layout, kept to a bounded number. */
  #renderedPages = new RenderedPages();
  /** Page canvases of the current layout given back by far-away pages, for the next pages to render. */
  #spareCanvases = new SpareCanvases();
  /** The document last left, kept loaded for a return to it. */
  #leftDocument = new LeftDocument();
  /** @type {File|null} the file of the shown document, while it may be kept once left */
  #file = null;
  /** The PDF.js worker, started with the viewer and kept across documents. */
  #worker = null;
  /** Where the layout's own scrolls left the area: any other position is the user's. */
  #layoutScrollTop = /** @type {number|null} */ (null);
  /** What the link hitboxes do on click. */
  #linkActions = {
    openDestination: (destination) => void this.openPdfDestination(destination),
    notify: (text) => this.callbacks.onMessage?.(text),
  };

  /**
   * @param {ViewerElements} elements
   * @param {ViewerCallbacks} [callbacks]
   */
  constructor({ pagesContainer, viewerArea }, callbacks = {}) {
    this.pagesContainer = pagesContainer;
    this.viewerArea = viewerArea;
    this.callbacks = callbacks ?? {};
    // Started now, while the user picks a file: compiling the library's worker takes longer than
    // opening most documents.
    this.#ensureWorker();
    viewerArea.addEventListener("scroll", () => this.scheduleCurrentPageUpdate(), { passive: true });
    viewerArea.addEventListener("wheel", (event) => this.onWheel(event), { passive: false });
  }

  /**
   * Tears the current document down and loads another. Lays nothing out. The document last left is
   * taken up again when it was read from this very file.
   * @param {File} file
   * @returns {Promise<{ pages: number, documentId: string, fileName: string }>}
   */
  async open(file) {
    const pdfjs = globalThis.pdfjsLib;
    if (!pdfjs) {
      throw new Error(PDF_ENGINE_MISSING);
    }
    const kept = this.#leftDocument.take(file);
    await this.#leaveCurrentDocument();
    this.fileName = file.name;
    this.documentId = "";
    this.fileBytes = null;
    // The document shown until now, when it is the one asked for again.
    const loaded = kept ?? this.#leftDocument.take(file) ?? (await this.#load(pdfjs, file));
    this.#file = file;
    this.fileBytes = loaded.fileBytes;
    this.loadingTask = loaded.loadingTask;
    this.pdf = loaded.pdf;
    this.pageNumber = 1;
    this.documentId = loaded.documentId;
    return { pages: loaded.pdf.numPages, documentId: this.documentId, fileName: this.fileName };
  }

  /**
   * Reads a file and loads it with the library.
   * @param {any} pdfjs
   * @param {File} file
   * @returns {Promise<import("./left-document.js").LoadedDocument>}
   */
  async #load(pdfjs, file) {
    const fileBytes = new Uint8Array(await file.arrayBuffer());
    this.#ensureWorker();
    // The library reads the parts it needs from the bytes, which stay intact for the writers.
    const loadingTask = pdfjs.getDocument({
      range: createBytesRangeTransport(pdfjs, fileBytes),
      rangeChunkSize: RANGE_CHUNK_BYTES,
      disableAutoFetch: true,
      disableStream: true,
      worker: this.#worker,
      stopAtErrors: false,
      maxImageSize: -1,
      useSystemFonts: true,
      enableXfa: true,
      ...pdfjsResourceOptions(),
    });
    this.loadingTask = loadingTask;
    try {
      const pdf = await loadingTask.promise;
      const documentId = documentIdentity(pdf.fingerprints, file, await isMarkedCopy(pdf));
      return { file, loadingTask, pdf, fileBytes, documentId };
    } catch (error) {
      // Nothing is open now: leave no name behind that a writer could take for the document.
      if (this.loadingTask === loadingTask) {
        this.loadingTask = null;
        this.fileName = "";
        await loadingTask.destroy().catch(() => {});
      }
      throw error;
    }
  }

  /** Tears the current document down and forgets the file, the page and the zoom. */
  async close() {
    const teardown = this.destroyCurrentDocument();
    this.fileBytes = null;
    this.fileName = "";
    this.documentId = "";
    this.pageNumber = 1;
    this.scale = DEFAULT_PDF_ZOOM;
    await teardown;
  }

  /** @returns {boolean} */
  hasDocument() {
    return this.pdf !== null;
  }

  /**
   * Lets go of a file that will not be shown again: once left, its document is destroyed, not kept.
   * @param {File} file
   */
  async forgetFile(file) {
    if (this.#file === file) {
      this.#file = null;
    }
    await destroyLoadingTasks(this.#leftDocument.drop(file));
  }

  /**
   * Stops all work of the current document, discards its page views and destroys it, and the document
   * last left with it. Everything up to the destruction of the loading tasks happens at once, so no
   * older work lands afterwards.
   */
  async destroyCurrentDocument() {
    const { loadingTask } = this.#detachDocument();
    await destroyLoadingTasks([loadingTask, ...this.#leftDocument.clear()]);
  }

  /** Like the teardown, but the document is kept loaded for a return to it. */
  async #leaveCurrentDocument() {
    const pages = [...this.pageViews.values()].map((view) => view.page);
    const { loadingTask, loaded } = this.#detachDocument();
    if (!loaded) {
      await destroyLoadingTasks([loadingTask]);
      return;
    }
    // What the library drew the pages from (operator lists, decoded images) goes now; a page still
    // drawing lets go of it once its cancelled render ends.
    for (const page of pages) {
      page?.cleanup();
    }
    await destroyLoadingTasks(this.#leftDocument.keep(loaded));
  }

  /**
   * Stops all work of the current document and discards its page views; the viewer holds no document
   * afterwards. The file's bytes and name stay until the next open or the close.
   * @returns {{ loadingTask: any, loaded: import("./left-document.js").LoadedDocument|null }} the
   *   loading task that was current, and the document it loaded when that may be kept
   */
  #detachDocument() {
    this.#discardPageViews();
    clearTimeout(this.wheelZoomTimer);
    this.wheelZoomTimer = 0;
    this.wheelZoomRequest = null;
    const { loadingTask, pdf, fileBytes, documentId } = this;
    const file = this.#file;
    this.#file = null;
    this.loadingTask = null;
    this.pdf = null;
    // A document still loading, or one whose file is forgotten, is not kept.
    const loaded = pdf && file ? { file, loadingTask, pdf, fileBytes, documentId } : null;
    return { loadingTask, loaded };
  }

  /**
   * Lays every page out at the current scale and renders the target page. Ends once the target page is
   * drawn: the pages the library has not handed over yet stand at the first page's size until they
   * arrive and take their own, while the view stays on the current page.
   * @param {unknown} [targetPage] defaults to the current page
   * @param {boolean} [scrollToTarget]
   */
  async buildContinuousView(targetPage = this.pageNumber, scrollToTarget = true) {
    const pdf = this.pdf;
    if (!pdf) {
      return;
    }
    const token = this.#discardPageViews();
    const scale = this.scale;
    // Kept apart from `pageNumber`, which a scroll report may change while the target renders.
    const target = clampPageNumber(targetPage, pdf.numPages);
    this.pageNumber = target;
    if (scrollToTarget) {
      // The emptied area keeps its old offset until something scrolls it, and would take it up again
      // as the pages come back.
      this.viewerArea.scrollTo({ top: 0, behavior: "instant" });
    }
    const pages = requestAllPages(pdf, target);
    const [first, targetRequest] = await Promise.all([pages[0], pages[target - 1]]);
    if (token !== this.layoutToken) {
      return;
    }
    const targetView = targetRequest.page
      ? this.#createPageView(target, targetRequest.page, targetRequest.page.getViewport({ scale }))
      : await this.#createUnreadableTarget(pages, target, scale, targetRequest.error);
    if (token !== this.layoutToken) {
      return;
    }
    const standInSize = first.page?.getViewport({ scale }) ?? targetView.viewport;
    const articles = document.createDocumentFragment();
    for (let pageNumber = 1; pageNumber <= pdf.numPages; pageNumber++) {
      const view = pageNumber === target ? targetView : createAwaitedPageView(pageNumber, standInSize);
      this.pageViews.set(pageNumber, view);
      articles.append(view.wrapper);
    }
    this.pagesContainer.append(articles);
    // Scrolled to before its render starts: once it shows, every scroll is the user's.
    const layoutScrollTop = scrollToTarget ? this.#scrollInstantlyTo(targetView) : null;
    this.#layoutScrollTop = layoutScrollTop;
    const targetRender = this.renderPage(target, token);
    this.#placeArrivingPages(pages, token, scale).catch((error) => console.error("placeArrivingPages:", error));
    let targetFailure = null;
    try {
      await targetRender;
    } catch (error) {
      targetFailure = error;
    }
    if (token !== this.layoutToken) {
      if (targetFailure) {
        throw targetFailure;
      }
      return;
    }
    if (layoutScrollTop !== null && this.viewerArea.scrollTop === this.#layoutScrollTop) {
      // A scroll report may have named a neighbour of the target on the way; the user has not moved.
      this.pageNumber = target;
    }
    // Observed only now: before, the emptied area shows the document's first pages, which would
    // render for nothing while the target page is on its way.
    this.#observePages(token);
    if (targetFailure) {
      throw targetFailure;
    }
    this.callbacks.onLayoutReady?.(this.#pageChangeEvent());
    this.callbacks.onPageChanged?.(this.#pageChangeEvent());
  }

  /**
   * The page view of a target page that the library cannot read, sized like the readable page nearest
   * before it, else after it.
   * @param {Promise<PageRequest>[]} pages
   * @param {number} target
   * @param {number} scale
   * @param {unknown} error the target page's error, thrown when no page can be read
   * @returns {Promise<PageView>}
   */
  async #createUnreadableTarget(pages, target, scale, error) {
    for (let pageNumber = target - 1; pageNumber >= 1; pageNumber--) {
      const { page } = await pages[pageNumber - 1];
      if (page) {
        return createUnreadablePageView(target, page.getViewport({ scale }));
      }
    }
    const viewport = await nextReadableViewport(pages, target, scale);
    if (!viewport) {
      // No page can be read: there is no document to show.
      throw error;
    }
    return createUnreadablePageView(target, viewport);
  }

  /**
   * Puts each page in place of its stand-in as the library hands it over, in page order, for as long
   * as the layout lasts; a page the library cannot read takes the size of the readable page nearest
   * before it, else after it. Pages above the current page keep it where it shows.
   * @param {Promise<PageRequest>[]} pages
   * @param {number} token the layout
   * @param {number} scale
   */
  async #placeArrivingPages(pages, token, scale) {
    /** @type {any} */
    let neighbourViewport = null;
    for (let pageNumber = 1; pageNumber <= pages.length; pageNumber++) {
      const { page } = await pages[pageNumber - 1];
      if (token !== this.layoutToken) {
        return;
      }
      const standIn = this.pageViews.get(pageNumber);
      if (!standIn.awaited) {
        neighbourViewport = standIn.page ? standIn.viewport : neighbourViewport;
        continue;
      }
      let view;
      if (page) {
        view = this.#createPageView(pageNumber, page, page.getViewport({ scale }));
        neighbourViewport = view.viewport;
      } else {
        neighbourViewport ??= await nextReadableViewport(pages, pageNumber, scale);
        if (token !== this.layoutToken) {
          return;
        }
        // A later readable page exists: the target or the first page is one.
        view = createUnreadablePageView(pageNumber, neighbourViewport);
      }
      this.#replacePageView(standIn, view);
    }
  }

  /**
   * Puts a page view in place of the stand-in of its page, keeping the current page where it shows when
   * the page lies above it and changes size.
   * @param {PageView} standIn
   * @param {PageView} view
   */
  #replacePageView(standIn, view) {
    const resized = view.viewport.width !== standIn.viewport.width || view.viewport.height !== standIn.viewport.height;
    const anchor = resized && view.pageNumber < this.pageNumber ? this.pageViews.get(this.pageNumber) : null;
    const topBefore = anchor?.wrapper.getBoundingClientRect().top ?? 0;
    this.pageViews.set(view.pageNumber, view);
    this.renderObserver?.unobserve(standIn.wrapper);
    standIn.wrapper.replaceWith(view.wrapper);
    this.renderObserver?.observe(view.wrapper);
    if (!anchor) {
      return;
    }
    const shift = anchor.wrapper.getBoundingClientRect().top - topBefore;
    if (shift !== 0) {
      const followsLayout = this.viewerArea.scrollTop === this.#layoutScrollTop;
      this.viewerArea.scrollBy({ top: shift, behavior: "instant" });
      if (followsLayout) {
        this.#layoutScrollTop = this.viewerArea.scrollTop;
      }
    }
  }

  /**
   * Renders one page view once; callers asking while it renders share that render.
   * @param {number} pageNumber
   * @param {number} [token] the layout the render belongs to
   * @returns {Promise<void>}
   */
  renderPage(pageNumber, token = this.layoutToken) {
    const view = this.pageViews.get(pageNumber);
    if (!view?.page || view.rendered || token !== this.layoutToken) {
      return Promise.resolve();
    }
    if (view.rendering) {
      return view.rendering;
    }
    const rendering = this.#drawPage(view, token).finally(() => {
      view.rendering = null;
    });
    view.rendering = rendering;
    return rendering;
  }

  /**
   * Makes a page current and scrolls its top to the top of the document area.
   * @param {unknown} pageNumber
   * @param {ScrollBehavior} [behavior]
   * @param {boolean} [renderFirst]
   */
  async scrollToPage(pageNumber, behavior = "smooth", renderFirst = true) {
    if (!this.pdf) {
      return;
    }
    const target = clampPageNumber(pageNumber, this.pdf.numPages);
    const view = this.pageViews.get(target);
    if (!view) {
      return;
    }
    if (renderFirst) {
      await this.renderPage(target);
      if (this.pageViews.get(target) !== view) {
        return;
      }
    }
    this.pageNumber = target;
    view.wrapper.scrollIntoView({ behavior, block: "start", inline: "nearest" });
    this.callbacks.onPageChanged?.(this.#pageChangeEvent());
  }

  /** @returns {{ pageNumber: number, scale: number }} */
  getViewState() {
    return { pageNumber: this.pageNumber, scale: this.scale };
  }

  /**
   * Takes page and zoom from a tab's view state (which may come from storage) and lays out again.
   * @param {{ pageNumber?: unknown, scale?: unknown }|null|undefined} state
   */
  async restoreViewState(state) {
    if (!this.pdf) {
      return;
    }
    this.pageNumber = clampPageNumber(state?.pageNumber, this.pdf.numPages);
    const scale = Number(state?.scale);
    this.scale = Number.isNaN(scale) || scale === 0 ? DEFAULT_PDF_ZOOM : clampPdfZoom(scale);
    await this.buildContinuousView(this.pageNumber, true);
  }

  async zoomIn() {
    await this.#zoomByStep(1);
  }

  async zoomOut() {
    await this.#zoomByStep(-1);
  }

  /** Fits the first readable page's width to the document area; the scale holds for every page. */
  async fitWidth() {
    const pdf = this.pdf;
    if (!pdf) {
      return;
    }
    const firstPage = await firstReadablePage(pdf);
    if (pdf !== this.pdf) {
      return;
    }
    this.scale = fitWidthScale(this.viewerArea.clientWidth, firstPage.getViewport({ scale: 1 }).width);
    await this.buildContinuousView(this.pageNumber);
  }

  /**
   * Ctrl+wheel over the document area: collects a burst and zooms once it goes quiet.
   * @param {WheelEvent} event
   */
  onWheel(event) {
    if (!event.ctrlKey || !this.pdf) {
      return;
    }
    event.preventDefault();
    const request = (this.wheelZoomRequest ??= { clientX: 0, clientY: 0, deltaY: 0 });
    request.clientX = event.clientX;
    request.clientY = event.clientY;
    request.deltaY += event.deltaY;
    this.#scheduleWheelZoom();
  }

  /** Applies the pending wheel zoom about the pointer, unless one is running already. */
  async flushWheelZoom() {
    const request = this.wheelZoomRequest;
    if (this.wheelZoomRunning || !request || !this.pdf) {
      return;
    }
    this.wheelZoomRequest = null;
    const next = nextWheelZoom(this.scale, request.deltaY);
    if (next === this.scale) {
      return;
    }
    const anchor = this.captureZoomAnchor(request.clientX, request.clientY);
    this.wheelZoomRunning = true;
    this.scale = next;
    try {
      const layout = this.buildContinuousView(anchor.pageNumber, false);
      const token = this.layoutToken;
      await layout;
      if (token === this.layoutToken) {
        this.restoreZoomAnchor(anchor);
      }
    } catch (error) {
      if (!isRenderingCancelled(error)) {
        console.error("flushWheelZoom:", error);
      }
    } finally {
      this.wheelZoomRunning = false;
      if (this.wheelZoomRequest) {
        this.#scheduleWheelZoom();
      }
    }
  }

  /**
   * The page point under the pointer, measured on the current layout.
   * @param {number} clientX
   * @param {number} clientY
   * @returns {ZoomAnchor}
   */
  captureZoomAnchor(clientX, clientY) {
    const point = clampPointToRect(clientX, clientY, this.viewerArea.getBoundingClientRect());
    const hit = document.elementFromPoint(point.x, point.y)?.closest(".page-shell");
    const shell =
      hit instanceof HTMLElement && this.pagesContainer.contains(hit)
        ? hit
        : (this.pageViews.get(this.pageNumber)?.shell ?? null);
    const pageNumber = Number(shell?.closest(".pdf-page")?.getAttribute("data-page-number")) || this.pageNumber;
    return {
      pageNumber,
      ...anchorRatios(point, shell?.getBoundingClientRect() ?? null),
      clientX: point.x,
      clientY: point.y,
    };
  }

  /**
   * Scrolls so that the anchored page point is back under the pointer.
   * @param {ZoomAnchor} anchor
   */
  restoreZoomAnchor(anchor) {
    const view = this.pageViews.get(anchor.pageNumber);
    if (!view) {
      return;
    }
    const { left, top } = anchorScrollOffset(anchor, view.shell.getBoundingClientRect());
    // Instant, although the styles give the area smooth scrolling: the page must not drift.
    this.viewerArea.scrollBy({ left, top, behavior: "instant" });
    this.scheduleCurrentPageUpdate();
  }

  async next() {
    if (this.pdf && this.pageNumber < this.pdf.numPages) {
      await this.scrollToPage(this.pageNumber + 1);
    }
  }

  async previous() {
    if (this.pdf && this.pageNumber > 1) {
      await this.scrollToPage(this.pageNumber - 1);
    }
  }

  /**
   * Brings a point of a page to 30 % of the document area's height.
   * @param {number} pageNumber
   * @param {unknown} [normalizedY] the point's height on the page, 0..1
   */
  async scrollToPoint(pageNumber, normalizedY = 0) {
    if (!this.pdf) {
      return;
    }
    await this.scrollToPage(pageNumber, "auto");
    const view = this.pageViews.get(Number(pageNumber));
    if (!view) {
      return;
    }
    const top = pointScrollOffset(
      this.viewerArea.getBoundingClientRect(),
      view.shell.getBoundingClientRect(),
      normalizedY,
    );
    this.viewerArea.scrollBy({ top, behavior: "smooth" });
    this.pageNumber = view.pageNumber;
    this.callbacks.onPageChanged?.(this.#pageChangeEvent());
  }

  /**
   * Fills a page view's link layer; resolves in every case.
   * @param {PageView} view
   * @param {number} token the layout the render belongs to
   * @param {Promise<any[]>} [annotations] the page's annotations, when they were asked for already
   */
  renderLinkLayer(view, token, annotations) {
    return buildLinkLayer(view, {
      isCurrent: () => this.pdf !== null && token === this.layoutToken,
      interactive: () => this.linksInteractive,
      actions: this.#linkActions,
      annotations,
    });
  }

  /**
   * Lets the link hitboxes take the pointer, or not; later link layers follow.
   * @param {unknown} enabled
   */
  setLinkInteractivity(enabled) {
    this.linksInteractive = Boolean(enabled);
    for (const { linkLayer } of this.pageViews.values()) {
      if (linkLayer) {
        setLinkLayerInteractive(linkLayer, this.linksInteractive);
      }
    }
  }

  /**
   * Goes to a link's destination in the document; failures end in a notice.
   * @param {unknown} destination a named destination or an explicit one
   */
  async openPdfDestination(destination) {
    const pdf = this.pdf;
    if (!pdf) {
      return;
    }
    try {
      const explicit = await this.resolveDestination(destination);
      if (pdf !== this.pdf) {
        return;
      }
      if (!explicit) {
        this.callbacks.onMessage?.(LINK_NOTICES.destinationMissing);
        return;
      }
      const pageNumber = await this.resolveDestinationPage(explicit[0]);
      if (pdf !== this.pdf) {
        return;
      }
      if (pageNumber === 0) {
        this.callbacks.onMessage?.(LINK_NOTICES.pageMissing);
        return;
      }
      const y = await this.resolveDestinationY(explicit, pageNumber);
      if (pdf !== this.pdf) {
        return;
      }
      await this.scrollToPoint(pageNumber, y);
    } catch (error) {
      console.error("openPdfDestination:", error);
      this.callbacks.onMessage?.(LINK_NOTICES.failed);
    }
  }

  /**
   * @param {unknown} destination
   * @returns {Promise<unknown[]|null>} the explicit destination, or null
   */
  resolveDestination(destination) {
    return this.pdf ? resolveDestination(this.pdf, destination) : Promise.resolve(null);
  }

  /**
   * @param {unknown} pageReference
   * @returns {Promise<number>} the page number from 1, or 0 when no page can be found
   */
  resolveDestinationPage(pageReference) {
    return this.pdf ? resolveDestinationPage(this.pdf, pageReference) : Promise.resolve(0);
  }

  /**
   * @param {unknown} explicit
   * @param {number} pageNumber the destination page
   * @returns {Promise<number>} the fraction 0..1 of the displayed page's height at which it lies
   */
  async resolveDestinationY(explicit, pageNumber) {
    const view = this.pageViews.get(pageNumber);
    if (view && !view.page && !view.awaited) {
      // A page that cannot be read has no user space to place a point in: its top edge.
      return 0;
    }
    const viewport = view?.page ? view.viewport : (await this.pdf.getPage(pageNumber)).getViewport({ scale: 1 });
    return destinationFraction(explicit, viewport);
  }

  /** Recomputes the current page at the next animation frame, once per frame. */
  scheduleCurrentPageUpdate() {
    if (this.scrollFrame) {
      return;
    }
    this.scrollFrame = requestAnimationFrame(() => {
      this.scrollFrame = 0;
      this.updateCurrentPageFromScroll();
    });
  }

  /** Makes the page that shows most the current one. */
  updateCurrentPageFromScroll() {
    if (!this.pdf || this.pageViews.size === 0) {
      return;
    }
    const area = this.viewerArea.getBoundingClientRect();
    if (this.renderObserver) {
      // Started in the frame of the scroll: the render observer reports only after that frame is drawn,
      // and on a slow machine after the work queued behind it, which is most of the wait for a page the
      // user scrolled to.
      this.#renderPagesNearView(this.layoutToken);
    }
    const current = mostVisiblePage(this.#pageBoxesBetween(area.top, area.bottom), area.top, area.bottom);
    if (current !== this.pageNumber) {
      this.pageNumber = current;
      this.callbacks.onPageChanged?.(this.#pageChangeEvent());
    }
  }

  /**
   * The boxes of the pages that reach between two heights, found by halving: measuring every page of a
   * long document on every scrolled frame costs more than the scroll.
   * @param {number} top client px
   * @param {number} bottom client px
   * @returns {Array<{ pageNumber: number, top: number, bottom: number }>} in page order
   */
  #pageBoxesBetween(top, bottom) {
    const views = [...this.pageViews.values()];
    let low = 0;
    let high = views.length - 1;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (views[middle].wrapper.getBoundingClientRect().bottom <= top) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    const boxes = [];
    for (const { pageNumber, wrapper } of views.slice(low)) {
      const box = wrapper.getBoundingClientRect();
      if (box.top >= bottom) {
        break;
      }
      boxes.push({ pageNumber, top: box.top, bottom: box.bottom });
    }
    return boxes;
  }

  /**
   * Renders the pages in view, then those within the render margin that are still there once the pages
   * in view are done: the library draws one page at a time, and a quick scroll would otherwise leave the
   * pages in view waiting behind pages the user may never reach.
   * @param {number} token the layout
   */
  #renderPagesNearView(token) {
    const area = this.viewerArea.getBoundingClientRect();
    const inView = [];
    const nearby = [];
    for (const box of this.#nearPageBoxes(area)) {
      (box.bottom > area.top && box.top < area.bottom ? inView : nearby).push(box.pageNumber);
    }
    const shown = inView.map((pageNumber) => this.#renderNearPage(pageNumber, token));
    if (nearby.length === 0) {
      return;
    }
    Promise.allSettled(shown)
      .then(afterNextFrame)
      .then(() => {
        if (token !== this.layoutToken) {
          return;
        }
        const stillNear = new Set(
          this.#nearPageBoxes(this.viewerArea.getBoundingClientRect()).map((box) => box.pageNumber),
        );
        for (const pageNumber of nearby) {
          if (stillNear.has(pageNumber)) {
            this.#renderNearPage(pageNumber, token);
          }
        }
      });
  }

  /**
   * The boxes of the pages that reach far enough into the visible part of the area grown by the render
   * margin, as the render observer counts them.
   * @param {{ top: number, bottom: number }} area client px
   */
  #nearPageBoxes(area) {
    const top = area.top - RENDER_MARGIN;
    const bottom = area.bottom + RENDER_MARGIN;
    return this.#pageBoxesBetween(top, bottom).filter(
      (box) => Math.min(box.bottom, bottom) - Math.max(box.top, top) >= RENDER_THRESHOLD * (box.bottom - box.top),
    );
  }

  /** Starts the library's worker unless it runs already; without the library there is none to start. */
  #ensureWorker() {
    const pdfjs = globalThis.pdfjsLib;
    if (pdfjs && (!this.#worker || this.#worker.destroyed)) {
      this.#worker = new pdfjs.PDFWorker();
    }
  }

  /**
   * Starts a new layout token and discards the page views of the old one.
   * @returns {number} the new token
   */
  #discardPageViews() {
    const token = ++this.layoutToken;
    this.renderObserver?.disconnect();
    this.renderObserver = null;
    for (const view of this.pageViews.values()) {
      this.#cancelRendering(view);
      freeCanvases([view.canvas, view.highlightCanvas, view.annotationCanvas]);
    }
    this.#spareCanvases.clear();
    this.pageViews.clear();
    this.#renderedPages = new RenderedPages();
    this.pagesContainer.replaceChildren();
    this.callbacks.onPagesCleared?.();
    return token;
  }

  /** @param {PageView} view */
  #cancelRendering(view) {
    try {
      view.renderTask?.cancel();
    } catch {
      // A task that already ended may refuse; there is nothing left to stop.
    }
    cancelTextLayer(view);
  }

  /**
   * @param {number} pageNumber
   * @param {any} page
   * @param {any} viewport
   * @returns {PageView}
   */
  #createPageView(pageNumber, page, viewport) {
    const { wrapper, shell } = createPageArticle(pageNumber, viewport);
    setPageScaleProperties(shell, viewport);

    const canvas = createPageCanvas(viewport);
    const highlightCanvas = createMarkCanvas("highlight-canvas", pageNumber, viewport);
    const textLayer = sizedToViewport(document.createElement("div"), viewport);
    textLayer.className = "textLayer";
    textLayer.style.setProperty("--scale-factor", String(viewport.scale));
    const linkLayer = sizedToViewport(document.createElement("div"), viewport);
    linkLayer.className = "linkLayer";
    setLinkLayerInteractive(linkLayer, this.linksInteractive);
    const annotationCanvas = createMarkCanvas("annotation-canvas pass-through", pageNumber, viewport);
    shell.append(canvas, highlightCanvas, textLayer, linkLayer, annotationCanvas);

    return {
      pageNumber,
      page,
      viewport,
      wrapper,
      shell,
      canvas,
      highlightCanvas,
      textLayer,
      linkLayer,
      annotationCanvas,
      rendered: false,
      rendering: null,
      renderTask: null,
      textTask: null,
      annotationRegistered: false,
      awaited: false,
    };
  }

  /**
   * Brings a page's top to the top of the document area at once, whatever the styles' scroll behaviour.
   * @param {PageView} view
   * @returns {number} the area's scroll position afterwards
   */
  #scrollInstantlyTo(view) {
    view.wrapper.scrollIntoView({ behavior: "instant", block: "start", inline: "nearest" });
    return this.viewerArea.scrollTop;
  }

  /**
   * Renders every page as it comes near the visible area, for as long as the layout lasts.
   * @param {number} token the layout
   */
  #observePages(token) {
    if (token !== this.layoutToken) {
      return;
    }
    this.renderObserver = this.#createRenderObserver(token);
    for (const view of this.pageViews.values()) {
      this.renderObserver.observe(view.wrapper);
    }
  }

  /**
   * @param {number} token
   * @returns {IntersectionObserver}
   */
  #createRenderObserver(token) {
    return new IntersectionObserver(
      (entries) => {
        if (token !== this.layoutToken) {
          return;
        }
        for (const entry of entries) {
          const pageNumber = Number(/** @type {HTMLElement} */ (entry.target).dataset.pageNumber);
          this.#renderedPages.setNear(pageNumber, entry.isIntersecting);
        }
        if (entries.some((entry) => entry.isIntersecting)) {
          this.#renderPagesNearView(token);
        }
      },
      { root: this.viewerArea, rootMargin: RENDER_ROOT_MARGIN, threshold: RENDER_THRESHOLD },
    );
  }

  /**
   * Renders a page the render observer found near; a failure other than a cancelled render goes to the
   * console.
   * @param {number} pageNumber
   * @param {number} token
   * @returns {Promise<void>}
   */
  #renderNearPage(pageNumber, token) {
    return this.renderPage(pageNumber, token).catch((error) => {
      if (!isRenderingCancelled(error)) {
        console.error(`renderPage(${pageNumber}):`, error);
      }
    });
  }

  /**
   * @param {PageView} view
   * @param {number} token
   */
  async #drawPage(view, token) {
    const { width, height, transform } = canvasBackingStore(view.viewport, globalThis.devicePixelRatio);
    if (!view.annotationRegistered) {
      // Swapped in before the page is announced: whoever draws from the page canvas finds it then.
      this.#takeSpareCanvas(view, width, height);
      view.annotationRegistered = true;
      this.callbacks.onPagePrepared?.({
        pageNumber: view.pageNumber,
        canvas: view.annotationCanvas,
        highlightCanvas: view.highlightCanvas,
        textLayer: view.textLayer,
        width: view.viewport.width,
        height: view.viewport.height,
      });
    }
    const content = requestPageContent(view.page);
    if (view.canvas.width !== width || view.canvas.height !== height) {
      view.canvas.width = width;
      view.canvas.height = height;
    }
    const renderTask = view.page.render({
      // Drawn in main memory, as the library draws its own canvases: on a machine without a GPU an
      // accelerated canvas is rasterised in software at many times the cost.
      canvasContext: view.canvas.getContext("2d", { alpha: false, willReadFrequently: true }),
      viewport: view.viewport,
      ...(transform && { transform }),
    });
    view.renderTask = renderTask;
    try {
      await this.#completePage(view, token, renderTask, content);
    } finally {
      if (!view.rendered) {
        // A failed or stopped render leaves no backing store behind.
        freeCanvases([view.canvas]);
      }
    }
  }

  /**
   * Puts a spare canvas of the right size in place of a page view's empty one.
   * @param {PageView} view
   * @param {number} width device px
   * @param {number} height device px
   */
  #takeSpareCanvas(view, width, height) {
    const spare = this.#spareCanvases.take(width, height);
    if (spare) {
      // Until the library's first fill, the page would show the image of the page the canvas came from.
      wipeCanvas(spare);
      view.canvas.replaceWith(sizedToViewport(spare, view.viewport));
      view.canvas = spare;
    }
  }

  /**
   * Waits for the page canvas, then builds the text and link layers and marks the page rendered.
   * @param {PageView} view
   * @param {number} token
   * @param {any} renderTask the PDF.js render task of the page canvas
   * @param {{ textContent: Promise<any>, annotations: Promise<any[]> }} content
   */
  async #completePage(view, token, renderTask, content) {
    try {
      await renderTask.promise;
    } finally {
      if (view.renderTask === renderTask) {
        view.renderTask = null;
      }
    }
    if (token !== this.layoutToken) {
      return;
    }
    await buildTextLayer(view, () => token === this.layoutToken, content.textContent);
    await this.renderLinkLayer(view, token, content.annotations);
    if (token !== this.layoutToken) {
      return;
    }
    view.rendered = true;
    view.wrapper.classList.add("is-rendered");
    for (const released of this.#renderedPages.add(view.pageNumber)) {
      this.#releasePage(released);
    }
    this.callbacks.onPageRendered?.({ pageNumber: view.pageNumber });
  }

  /**
   * Frees a far-away page's backing stores and text; it is prepared and rendered again, marks and all,
   * when it comes near.
   * @param {number} pageNumber
   */
  #releasePage(pageNumber) {
    const view = this.pageViews.get(pageNumber);
    if (!view?.rendered) {
      return;
    }
    view.rendered = false;
    view.wrapper.classList.remove("is-rendered");
    const canvas = view.canvas;
    view.canvas = createPageCanvas(view.viewport);
    canvas.replaceWith(view.canvas);
    if (!this.#spareCanvases.keep(canvas)) {
      freeCanvases([canvas]);
    }
    freeCanvases([view.highlightCanvas, view.annotationCanvas]);
    view.textLayer.replaceChildren();
    view.page.cleanup();
    if (view.annotationRegistered) {
      view.annotationRegistered = false;
      this.callbacks.onPageReleased?.({ pageNumber });
    }
  }

  /** @param {1|-1} direction */
  async #zoomByStep(direction) {
    if (!this.pdf) {
      return;
    }
    const pageNumber = this.pageNumber;
    this.scale = steppedZoom(this.scale, direction);
    await this.buildContinuousView(pageNumber);
  }

  #scheduleWheelZoom() {
    clearTimeout(this.wheelZoomTimer);
    this.wheelZoomTimer = setTimeout(() => {
      this.wheelZoomTimer = 0;
      this.flushWheelZoom();
    }, WHEEL_ZOOM_QUIET_MS);
  }

  /** @returns {PageChangeEvent} */
  #pageChangeEvent() {
    return { pageNumber: this.pageNumber, pageCount: this.pdf.numPages, scale: this.scale };
  }
}

globalThis.PdfViewer = PdfViewer;
