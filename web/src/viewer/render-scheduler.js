// Decides which pages of the continuous view render, and when: the pages in view first, then those
// within the render margin, as the user scrolls; and which rendered pages far away give their backing
// stores back. PDF.js's rendering queue holds the same job in its own viewer.
import { RenderedPages } from "./rendered-pages.js";
import { isRenderingCancelled } from "./rendering-cancelled.js";
import { SpareCanvases } from "./spare-canvases.js";

/** @typedef {import("./page-view.js").PdfPageView} PdfPageView */

/** Pages render once they come this close (CSS px) above or below the visible part of the document area. */
const RENDER_MARGIN = 1000;
const RENDER_ROOT_MARGIN = `${RENDER_MARGIN}px 0px`;
/** The share of a page that must reach into that band. */
const RENDER_THRESHOLD = 0.01;

/**
 * Waits until the next frame has been drawn, so that what changed before it is on screen.
 * @returns {Promise<void>}
 */
function afterNextFrame() {
  return new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
}

/**
 * The boxes of the pages that reach between two heights, found by halving: measuring every page of a
 * long document on every scrolled frame costs more than the scroll.
 * @param {PdfPageView[]} views in page order
 * @param {number} top client px
 * @param {number} bottom client px
 * @returns {Array<{ pageNumber: number, top: number, bottom: number }>} in page order
 */
export function pageBoxesBetween(views, top, bottom) {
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
 * @typedef {Object} RenderSchedulerOptions
 * @property {HTMLElement} viewerArea the scrolling document area
 * @property {Map<number, PdfPageView>} pageViews the page views of the current layout, in page order
 * @property {(pageNumber: number) => void} onPageReleased a far-away page gave its canvases back while
 *   the host had heard of it
 */

export class RenderScheduler {
  /** Page canvases of the current layout given back by far-away pages, for the next pages to render. */
  spareCanvases = new SpareCanvases();

  /** @type {HTMLElement} */
  #viewerArea;
  /** @type {Map<number, PdfPageView>} */
  #pageViews;
  /** @type {(pageNumber: number) => void} */
  #onPageReleased;
  /** Rendered pages of the current layout, kept to a bounded number. */
  #renderedPages = new RenderedPages();
  /** @type {IntersectionObserver|null} */
  #observer = null;
  /** @type {() => boolean} whether the layout being watched still stands */
  #isCurrent = () => false;

  /** @param {RenderSchedulerOptions} options */
  constructor({ viewerArea, pageViews, onPageReleased }) {
    this.#viewerArea = viewerArea;
    this.#pageViews = pageViews;
    this.#onPageReleased = onPageReleased;
  }

  /** @returns {IntersectionObserver|null} the render observer of the layout watched, null before the watch */
  get observer() {
    return this.#observer;
  }

  /** Stops watching the pages of the old layout and forgets what it rendered. */
  reset() {
    this.#observer?.disconnect();
    this.#observer = null;
    this.#isCurrent = () => false;
    this.spareCanvases.clear();
    this.#renderedPages = new RenderedPages();
  }

  /**
   * Renders every page as it comes near the visible area, for as long as the layout lasts.
   * @param {() => boolean} isCurrent whether the layout still stands
   */
  watch(isCurrent) {
    if (!isCurrent()) {
      return;
    }
    this.#isCurrent = isCurrent;
    this.#observer = new IntersectionObserver(
      (entries) => {
        if (!isCurrent()) {
          return;
        }
        for (const entry of entries) {
          const pageNumber = Number(/** @type {HTMLElement} */ (entry.target).dataset.pageNumber);
          this.#renderedPages.setNear(pageNumber, entry.isIntersecting);
        }
        if (entries.some((entry) => entry.isIntersecting)) {
          this.renderPagesNearView();
        }
      },
      { root: this.#viewerArea, rootMargin: RENDER_ROOT_MARGIN, threshold: RENDER_THRESHOLD },
    );
    for (const view of this.#pageViews.values()) {
      this.#observer.observe(view.wrapper);
    }
  }

  /**
   * Watches a page view's article in place of the one it replaced.
   * @param {HTMLElement} replaced
   * @param {HTMLElement} wrapper
   */
  replaceArticle(replaced, wrapper) {
    this.#observer?.unobserve(replaced);
    this.#observer?.observe(wrapper);
  }

  /**
   * Renders the pages in view, then those within the render margin that are still there once the pages
   * in view are done: the library draws one page at a time, and a quick scroll would otherwise leave the
   * pages in view waiting behind pages the user may never reach. Called on scrolled frames too: the
   * render observer reports only after that frame is drawn, and on a slow machine after the work queued
   * behind it, which is most of the wait for a page the user scrolled to.
   */
  renderPagesNearView() {
    const isCurrent = this.#isCurrent;
    if (!isCurrent()) {
      return;
    }
    const area = this.#viewerArea.getBoundingClientRect();
    const inView = [];
    const nearby = [];
    for (const box of this.#nearPageBoxes(area)) {
      (box.bottom > area.top && box.top < area.bottom ? inView : nearby).push(box.pageNumber);
    }
    const shown = inView.map((pageNumber) => this.#renderNearPage(pageNumber));
    if (nearby.length === 0) {
      return;
    }
    Promise.allSettled(shown)
      .then(afterNextFrame)
      .then(() => {
        if (!isCurrent()) {
          return;
        }
        const stillNear = new Set(
          this.#nearPageBoxes(this.#viewerArea.getBoundingClientRect()).map((box) => box.pageNumber),
        );
        for (const pageNumber of nearby) {
          if (stillNear.has(pageNumber)) {
            this.#renderNearPage(pageNumber);
          }
        }
      });
  }

  /**
   * Keeps the page a jump goes to through the renders of the pages the view passes on its way there.
   * @param {number} pageNumber
   */
  keepDestination(pageNumber) {
    this.#renderedPages.keepDestination(pageNumber);
  }

  /**
   * Records a completed render and releases the far-away pages beyond the ones kept.
   * @param {number} pageNumber
   */
  pageRendered(pageNumber) {
    for (const released of this.#renderedPages.add(pageNumber)) {
      if (this.#pageViews.get(released)?.release()) {
        this.#onPageReleased(released);
      }
    }
  }

  /**
   * The boxes of the pages that reach far enough into the visible part of the area grown by the render
   * margin, as the render observer counts them.
   * @param {{ top: number, bottom: number }} area client px
   */
  #nearPageBoxes(area) {
    const top = area.top - RENDER_MARGIN;
    const bottom = area.bottom + RENDER_MARGIN;
    return pageBoxesBetween([...this.#pageViews.values()], top, bottom).filter(
      (box) => Math.min(box.bottom, bottom) - Math.max(box.top, top) >= RENDER_THRESHOLD * (box.bottom - box.top),
    );
  }

  /**
   * Renders a page found near; a failure other than a cancelled render goes to the console.
   * @param {number} pageNumber
   * @returns {Promise<void>}
   */
  #renderNearPage(pageNumber) {
    const view = this.#pageViews.get(pageNumber);
    return (view?.draw() ?? Promise.resolve()).catch((error) => {
      if (!isRenderingCancelled(error)) {
        console.error(`renderPage(${pageNumber}):`, error);
      }
    });
  }
}
