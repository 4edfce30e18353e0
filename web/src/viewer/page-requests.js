// Asking the PDF library for the pages of a layout, and placing each page as it is handed over: the
// layout ends once its target page is drawn, and the other pages take their places as they arrive.
import { PdfPageView } from "./page-view.js";

/**
 * A page as the library gave it, or the reason it could not read it.
 * @typedef {{ page: any, error: null } | { page: null, error: unknown }} PageRequest
 */

/**
 * The layout's requests to the library for its pages. The first page, whose size the pages not yet
 * handed over take, and the target page are asked for on their own, so that the worker prepares the
 * target page's drawing before it answers for the others; the rest are asked for at once, since asking
 * for each page only once the previous one arrived costs a round trip to the worker per page. Each
 * request settles, so that a page the library cannot read (a damaged page tree) leaves the others be.
 */
export class PageRequests {
  /** @type {any} */
  #pdf;
  /** @type {Promise<PageRequest>[]} */
  #requests;

  /** @param {any} pdf */
  constructor(pdf) {
    this.#pdf = pdf;
    this.#requests = new Array(pdf.numPages);
  }

  /**
   * @param {number} pageNumber
   * @returns {Promise<PageRequest>} asked for on the first call
   */
  page(pageNumber) {
    this.#requests[pageNumber - 1] ??= this.#pdf.getPage(pageNumber).then(
      (page) => ({ page, error: null }),
      (error) => ({ page: null, error }),
    );
    return this.#requests[pageNumber - 1];
  }

  /** The document's page count. */
  get count() {
    return this.#requests.length;
  }

  /** @returns {Promise<PageRequest>[]} every page's request, in page order */
  all() {
    for (let pageNumber = 1; pageNumber <= this.#requests.length; pageNumber++) {
      this.page(pageNumber);
    }
    return this.#requests;
  }
}

/**
 * The viewport of the first readable page after a page: an unreadable page at the start of the document
 * takes its size.
 * @param {PageRequests} pages
 * @param {number} pageNumber
 * @param {number} scale
 * @returns {Promise<any>} null when no later page can be read
 */
async function nextReadableViewport(pages, pageNumber, scale) {
  for (const request of pages.all().slice(pageNumber)) {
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
export async function firstReadablePage(pdf) {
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
 * @typedef {Object} PagePlacement
 * @property {number} scale the layout's scale
 * @property {() => boolean} isCurrent whether the layout still stands
 * @property {Map<number, PdfPageView>} pageViews the layout's page views, by page number
 * @property {() => number} currentPage the viewer's current page
 * @property {(pageNumber: number, page: any, viewport: any) => PdfPageView} createPageView
 * @property {(standIn: HTMLElement, article: HTMLElement) => void} articleReplaced an article took a
 *   stand-in's place in the document
 * @property {(top: number) => void} shiftView scrolls the document area at once, by CSS px
 */

/**
 * The page views a layout starts with, in page order: the target page's own, and for every other page
 * a stand-in at the first page's size until the library hands that page over. Only the first page and
 * the target are waited for, so that the target page can be drawn before the others arrive.
 * @param {PageRequests} pages
 * @param {number} target
 * @param {PagePlacement} placement
 * @returns {Promise<PdfPageView[]|null>} null when the layout was replaced meanwhile; rejects with the
 *   target page's error when no page can be read
 */
export async function layoutPageViews(pages, target, { scale, isCurrent, createPageView }) {
  const [first, targetRequest] = await Promise.all([pages.page(1), pages.page(target)]);
  if (!isCurrent()) {
    return null;
  }
  const targetView = targetRequest.page
    ? createPageView(target, targetRequest.page, targetRequest.page.getViewport({ scale }))
    : await unreadableTargetView(pages, target, scale, targetRequest.error);
  if (!isCurrent()) {
    return null;
  }
  const standInSize = first.page?.getViewport({ scale }) ?? targetView.viewport;
  const views = [];
  for (let pageNumber = 1; pageNumber <= pages.count; pageNumber++) {
    views.push(pageNumber === target ? targetView : PdfPageView.awaited(pageNumber, standInSize));
  }
  return views;
}

/**
 * The page view of a target page that the library cannot read, sized like the readable page nearest
 * before it, else after it.
 * @param {PageRequests} pages
 * @param {number} target
 * @param {number} scale
 * @param {unknown} error the target page's error, thrown when no page can be read
 * @returns {Promise<PdfPageView>}
 */
async function unreadableTargetView(pages, target, scale, error) {
  for (let pageNumber = target - 1; pageNumber >= 1; pageNumber--) {
    const { page } = await pages.page(pageNumber);
    if (page) {
      return PdfPageView.unreadable(target, page.getViewport({ scale }));
    }
  }
  const viewport = await nextReadableViewport(pages, target, scale);
  if (!viewport) {
    // No page can be read: there is no document to show.
    throw error;
  }
  return PdfPageView.unreadable(target, viewport);
}

/**
 * Puts each page in place of its stand-in as the library hands it over, in page order, for as long as
 * the layout lasts; a page the library cannot read takes the size of the readable page nearest before
 * it, else after it.
 * @param {PageRequests} pages
 * @param {PagePlacement} placement
 */
export async function placeArrivingPages(pages, placement) {
  const { scale, isCurrent, pageViews, createPageView } = placement;
  const requests = pages.all();
  /** @type {any} */
  let neighbourViewport = null;
  for (let pageNumber = 1; pageNumber <= requests.length; pageNumber++) {
    const { page } = await requests[pageNumber - 1];
    if (!isCurrent()) {
      return;
    }
    const standIn = /** @type {PdfPageView} */ (pageViews.get(pageNumber));
    if (!standIn.awaited) {
      neighbourViewport = standIn.page ? standIn.viewport : neighbourViewport;
      continue;
    }
    let view;
    if (page) {
      view = createPageView(pageNumber, page, page.getViewport({ scale }));
      neighbourViewport = view.viewport;
    } else {
      neighbourViewport ??= await nextReadableViewport(pages, pageNumber, scale);
      if (!isCurrent()) {
        return;
      }
      // A later readable page exists: the target or the first page is one.
      view = PdfPageView.unreadable(pageNumber, neighbourViewport);
    }
    replaceStandIn(standIn, view, placement);
  }
}

/**
 * Puts a page view in place of the stand-in of its page, keeping the current page where it shows when
 * the page lies above it and changes size.
 * @param {PdfPageView} standIn
 * @param {PdfPageView} view
 * @param {PagePlacement} placement
 */
function replaceStandIn(standIn, view, { pageViews, currentPage, articleReplaced, shiftView }) {
  const resized = view.viewport.width !== standIn.viewport.width || view.viewport.height !== standIn.viewport.height;
  const current = currentPage();
  const anchor = resized && view.pageNumber < current ? pageViews.get(current) : null;
  const topBefore = anchor?.wrapper.getBoundingClientRect().top ?? 0;
  pageViews.set(view.pageNumber, view);
  standIn.wrapper.replaceWith(view.wrapper);
  articleReplaced(standIn.wrapper, view.wrapper);
  const shift = anchor ? anchor.wrapper.getBoundingClientRect().top - topBefore : 0;
  if (shift !== 0) {
    shiftView(shift);
  }
}
