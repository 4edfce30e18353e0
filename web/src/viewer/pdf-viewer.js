// The continuous page view: lays every page out at the current scale, follows the current page, zooms
// and navigates; loading (document-loader.js), the pages (page-view.js), asking for them and placing
// them as they arrive (page-requests.js), what renders when (render-scheduler.js) and the links
// (link-navigation.js) are its parts. Published as `PdfViewer` so that a later module can put a
// subclass in its place.
import { DocumentLoader } from "./document-loader.js";
import { LinkNavigation } from "./link-navigation.js";
import { clampPageNumber, mostVisiblePage } from "./page-layout.js";
import { PdfPageView } from "./page-view.js";
import { firstReadablePage, layoutPageViews, PageRequests, placeArrivingPages } from "./page-requests.js";
import { pageBoxesBetween, RenderScheduler } from "./render-scheduler.js";
import { anchorRatios, anchorScrollOffset, clampPointToRect, pointScrollOffset } from "./zoom-anchor.js";
import { WheelZoom } from "./wheel-zoom.js";
import { clampPdfZoom, DEFAULT_PDF_ZOOM, fitWidthScale, steppedZoom } from "./zoom.js";

/** @typedef {import("./zoom-anchor.js").ZoomAnchor} ZoomAnchor */

/** @typedef {import("./viewer-callbacks.js").ViewerElements} ViewerElements */
/** @typedef {import("./viewer-callbacks.js").ViewerCallbacks} ViewerCallbacks */
/** @typedef {import("./viewer-callbacks.js").PageChangeEvent} PageChangeEvent */

/**
 * A page of the layout (see page-view.js); a page that the library cannot read, or has not handed over
 * yet, has no canvas and no layer, never renders and is never announced through `onPagePrepared`.
 * @typedef {import("./page-view.js").PdfPageView} PageView
 */

const PDF_ENGINE_MISSING = "O mecanismo local de PDF não foi carregado.";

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
  layoutToken = 0;
  scrollFrame = 0;
  linksInteractive = true;
  /** @type {WheelZoom} */
  #wheelZoom = new WheelZoom(this);

  /** Loads documents and keeps the one last left. */
  #loader = new DocumentLoader();
  /** @type {File|null} the file of the shown document, while it may be kept once left */
  #file = null;
  /** @type {RenderScheduler} */
  #scheduler;
  /** Links: hitbox clicks, link layers, destination lookups. */
  #navigation = new LinkNavigation(this);
  /** Where the layout's own scrolls left the area: any other position is the user's. */
  #layoutScrollTop = /** @type {number|null} */ (null);

  /**
   * @param {ViewerElements} elements
   * @param {ViewerCallbacks} [callbacks]
   */
  constructor({ pagesContainer, viewerArea }, callbacks = {}) {
    this.pagesContainer = pagesContainer;
    this.viewerArea = viewerArea;
    this.callbacks = callbacks ?? {};
    this.#scheduler = new RenderScheduler({
      viewerArea,
      pageViews: this.pageViews,
      onPageReleased: (pageNumber) => this.callbacks.onPageReleased?.({ pageNumber }),
    });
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
    if (!globalThis.pdfjsLib) {
      throw new Error(PDF_ENGINE_MISSING);
    }
    const kept = this.#loader.takeLeft(file);
    await this.#leaveCurrentDocument();
    this.fileName = file.name;
    this.documentId = "";
    this.fileBytes = null;
    // The document shown until now, when it is the one asked for again.
    const loaded = kept ?? this.#loader.takeLeft(file) ?? (await this.#load(file));
    this.#file = file;
    this.fileBytes = loaded.fileBytes;
    this.loadingTask = loaded.loadingTask;
    this.pdf = loaded.pdf;
    this.pageNumber = 1;
    this.documentId = loaded.documentId;
    return { pages: loaded.pdf.numPages, documentId: this.documentId, fileName: this.fileName };
  }

  /** @param {File} file */
  async #load(file) {
    let loadingTask = null;
    try {
      return await this.#loader.load(file, (task) => {
        loadingTask = task;
        this.loadingTask = task;
      });
    } catch (error) {
      // Nothing is open now: leave no name behind that a writer could take for the document.
      if (loadingTask && this.loadingTask === loadingTask) {
        this.loadingTask = null;
        this.fileName = "";
      }
      throw error;
    }
  }

  /**
   * Tears the current document down and forgets the file, the page and the zoom. With no document left,
   * the library's worker that loaded them ends and a fresh one waits for the next file.
   */
  async close() {
    const teardown = this.destroyCurrentDocument();
    this.fileBytes = null;
    this.fileName = "";
    this.documentId = "";
    this.pageNumber = 1;
    this.scale = DEFAULT_PDF_ZOOM;
    await teardown;
    if (!this.pdf && !this.loadingTask) {
      this.#loader.rest();
    }
  }

  /** The Ctrl+wheel burst being collected, or null. */
  get wheelZoomRequest() {
    return this.#wheelZoom.request;
  }

  /** The quiet-time timer of the wheel zoom, 0 when none. */
  get wheelZoomTimer() {
    return this.#wheelZoom.timer;
  }

  /** Whether a wheel zoom's layout runs. */
  get wheelZoomRunning() {
    return this.#wheelZoom.running;
  }

  /** @returns {IntersectionObserver|null} the render observer of the current layout */
  get renderObserver() {
    return this.#scheduler.observer;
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
    await this.#loader.forget(file);
  }

  /**
   * Stops all work of the current document, discards its page views and destroys it, and the document
   * last left with it. Everything up to the destruction of the loading tasks happens at once, so no
   * older work lands afterwards.
   */
  async destroyCurrentDocument() {
    const { loadingTask } = this.#detachDocument();
    await Promise.all([this.#loader.destroy([loadingTask]), this.#loader.clearLeft()]);
  }

  /** Like the teardown, but the document is kept loaded for a return to it. */
  async #leaveCurrentDocument() {
    const pages = [...this.pageViews.values()].map((view) => view.page);
    const { loadingTask, loaded } = this.#detachDocument();
    if (!loaded) {
      await this.#loader.destroy([loadingTask]);
      return;
    }
    // What the library drew the pages from (operator lists, decoded images) goes now; a page still
    // drawing lets go of it once its cancelled render ends.
    for (const page of pages) {
      page?.cleanup();
    }
    await this.#loader.keepLeft(loaded);
  }

  /**
   * Stops all work of the current document and discards its page views; the viewer holds no document
   * afterwards. The file's bytes and name stay until the next open or the close.
   * @returns {{ loadingTask: any, loaded: import("./left-document.js").LoadedDocument|null }} the
   *   loading task that was current, and the document it loaded when that may be kept
   */
  #detachDocument() {
    this.#discardPageViews();
    this.#wheelZoom.cancel();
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
    const pages = new PageRequests(pdf);
    /** @type {import("./page-requests.js").PagePlacement} */
    const placement = {
      scale,
      isCurrent: () => token === this.layoutToken,
      pageViews: this.pageViews,
      currentPage: () => this.pageNumber,
      createPageView: this.#createPageView.bind(this),
      articleReplaced: this.#scheduler.replaceArticle.bind(this.#scheduler),
      shiftView: this.#shiftView.bind(this),
    };
    const views = await layoutPageViews(pages, target, placement);
    if (!views || token !== this.layoutToken) {
      return;
    }
    const targetView = views[target - 1];
    const articles = document.createDocumentFragment();
    for (const view of views) {
      this.pageViews.set(view.pageNumber, view);
      articles.append(view.wrapper);
    }
    this.pagesContainer.append(articles);
    // Started before the new articles are laid out, so that the worker prepares the page meanwhile.
    const targetRender = this.renderPage(target, token);
    // Scrolled to in the same turn, before anything of the render shows: afterwards every scroll is
    // the user's.
    const layoutScrollTop = scrollToTarget ? this.#scrollInstantlyTo(targetView) : null;
    this.#layoutScrollTop = layoutScrollTop;
    placeArrivingPages(pages, placement).catch((error) => console.error("placeArrivingPages:", error));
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
    // Watched only now: before, the emptied area shows the document's first pages, which would
    // render for nothing while the target page is on its way.
    this.#scheduler.watch(() => token === this.layoutToken);
    if (targetFailure) {
      throw targetFailure;
    }
    this.callbacks.onLayoutReady?.(this.#pageChangeEvent());
    this.callbacks.onPageChanged?.(this.#pageChangeEvent());
  }

  /**
   * Scrolls the document area at once, by CSS px; a position the layout's own scroll left stays the
   * layout's, not the user's.
   * @param {number} top
   */
  #shiftView(top) {
    const followsLayout = this.viewerArea.scrollTop === this.#layoutScrollTop;
    this.viewerArea.scrollBy({ top, behavior: "instant" });
    if (followsLayout) {
      this.#layoutScrollTop = this.viewerArea.scrollTop;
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
    return view && token === this.layoutToken ? view.draw() : Promise.resolve();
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
    this.#scheduler.keepDestination(target);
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
    this.#wheelZoom.onWheel(event);
  }

  /** Applies the pending wheel zoom about the pointer, unless one is running already. */
  flushWheelZoom() {
    return this.#wheelZoom.flush();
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

  // The link operations are the link navigation's (link-navigation.js, documented there); they stay the
  // viewer's own methods, so that a later viewer may replace them and a click takes the replacement.

  /** Lets the link hitboxes take the pointer, or not; later link layers follow. @param {unknown} enabled */
  setLinkInteractivity(enabled) {
    this.#navigation.setInteractivity(enabled);
  }

  /** Fills a page view's link layer; resolves in every case. @param {PageView} view @param {number} token */
  renderLinkLayer(view, token) {
    return this.#navigation.renderLinkLayer(view, token);
  }

  /** Goes to a link's destination in the document; failures end in a notice. @param {unknown} destination */
  openPdfDestination(destination) {
    return this.#navigation.openDestination(destination);
  }

  /** The explicit destination, or null. @param {unknown} destination @returns {Promise<unknown[]|null>} */
  resolveDestination(destination) {
    return this.#navigation.resolveDestination(destination);
  }

  /** The page number from 1, or 0 for none. @param {unknown} pageReference @returns {Promise<number>} */
  resolveDestinationPage(pageReference) {
    return this.#navigation.resolveDestinationPage(pageReference);
  }

  /** The height 0..1 on the page. @param {unknown} explicit @param {number} pageNumber @returns {Promise<number>} */
  resolveDestinationY(explicit, pageNumber) {
    return this.#navigation.resolveDestinationY(explicit, pageNumber);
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
    this.#scheduler.renderPagesNearView();
    const boxes = pageBoxesBetween([...this.pageViews.values()], area.top, area.bottom);
    const current = mostVisiblePage(boxes, area.top, area.bottom);
    if (current !== this.pageNumber) {
      this.pageNumber = current;
      this.callbacks.onPageChanged?.(this.#pageChangeEvent());
    }
  }

  /**
   * Starts a new layout token and discards the page views of the old one.
   * @returns {number} the new token
   */
  #discardPageViews() {
    const token = ++this.layoutToken;
    this.#scheduler.reset();
    for (const view of this.pageViews.values()) {
      view.destroy();
    }
    this.pageViews.clear();
    this.pagesContainer.replaceChildren();
    this.callbacks.onPagesCleared?.();
    return token;
  }

  /**
   * @param {number} pageNumber
   * @param {any} page
   * @param {any} viewport
   * @returns {PageView}
   */
  #createPageView(pageNumber, page, viewport) {
    const token = this.layoutToken;
    return PdfPageView.forPage({
      pageNumber,
      page,
      viewport,
      host: {
        isCurrent: () => token === this.layoutToken,
        linksInteractive: () => this.linksInteractive,
        linkActions: this.#navigation.actions,
        spareCanvases: this.#scheduler.spareCanvases,
        onPrepared: (view) => this.callbacks.onPagePrepared?.(view.preparedEvent()),
        onRendered: (view) => {
          this.#scheduler.pageRendered(view.pageNumber);
          this.callbacks.onPageRendered?.({ pageNumber: view.pageNumber });
        },
      },
    });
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

  /** @param {1|-1} direction */
  async #zoomByStep(direction) {
    if (!this.pdf) {
      return;
    }
    const pageNumber = this.pageNumber;
    this.scale = steppedZoom(this.scale, direction);
    await this.buildContinuousView(pageNumber);
  }

  /** @returns {PageChangeEvent} */
  #pageChangeEvent() {
    return { pageNumber: this.pageNumber, pageCount: this.pdf.numPages, scale: this.scale };
  }
}

globalThis.PdfViewer = PdfViewer;
