// The viewer's links: what a hitbox does on click, whether the hitboxes take the pointer, the build of a
// page's link layer, the lookups that turn a link's destination into a page and a height on it, and
// going there, with the notices of destinations that lead nowhere. The viewer publishes each of these
// as a method of its own (setLinkInteractivity, renderLinkLayer, openPdfDestination, resolveDestination,
// resolveDestinationPage, resolveDestinationY); a click and the way to a destination go through those
// methods, so a later viewer that replaces one is used.
import {
  buildLinkLayer,
  destinationFraction,
  LINK_NOTICES,
  resolveDestination,
  resolveDestinationPage,
} from "./link-layer.js";

/** @typedef {import("./page-view.js").PdfPageView} PdfPageView */
/** @typedef {import("./pdf-viewer.js").PdfViewer} PdfViewer */
/** @typedef {import("./link-layer.js").LinkActions} LinkActions */

export class LinkNavigation {
  /** @type {PdfViewer} */
  #viewer;

  /**
   * What the link hitboxes do on click: through the viewer's own method, which a later viewer may replace.
   * @type {LinkActions}
   */
  actions = {
    openDestination: (destination) => void this.#viewer.openPdfDestination(destination),
    notify: (text) => this.#notify(text),
  };

  /** @param {PdfViewer} viewer */
  constructor(viewer) {
    this.#viewer = viewer;
  }

  /** @param {string} text */
  #notify(text) {
    this.#viewer.callbacks.onMessage?.(text);
  }

  /**
   * Lets the link hitboxes take the pointer, or not; later link layers follow.
   * @param {unknown} enabled
   */
  setInteractivity(enabled) {
    const viewer = this.#viewer;
    viewer.linksInteractive = Boolean(enabled);
    for (const view of viewer.pageViews.values()) {
      view.setLinksInteractive(viewer.linksInteractive);
    }
  }

  /**
   * Fills a page view's link layer; resolves in every case.
   * @param {PdfPageView} view
   * @param {number} token the layout the build belongs to
   * @returns {Promise<void>}
   */
  renderLinkLayer(view, token) {
    if (!view?.linkLayer) {
      // A page the library cannot read, or has not handed over yet, has no link layer.
      return Promise.resolve();
    }
    const viewer = this.#viewer;
    return buildLinkLayer(view, {
      isCurrent: () => viewer.pdf !== null && token === viewer.layoutToken,
      interactive: () => viewer.linksInteractive,
      actions: this.actions,
    });
  }

  /**
   * Goes to a link's destination in the document; failures end in a notice. Each lookup goes through
   * the viewer's own method.
   * @param {unknown} destination a named destination or an explicit one
   */
  async openDestination(destination) {
    const viewer = this.#viewer;
    const pdf = viewer.pdf;
    if (!pdf) {
      return;
    }
    try {
      const explicit = await viewer.resolveDestination(destination);
      if (pdf !== viewer.pdf) {
        return;
      }
      if (!explicit) {
        this.#notify(LINK_NOTICES.destinationMissing);
        return;
      }
      const pageNumber = await viewer.resolveDestinationPage(explicit[0]);
      if (pdf !== viewer.pdf) {
        return;
      }
      if (pageNumber === 0) {
        this.#notify(LINK_NOTICES.pageMissing);
        return;
      }
      const y = await viewer.resolveDestinationY(explicit, pageNumber);
      if (pdf !== viewer.pdf) {
        return;
      }
      await viewer.scrollToPoint(pageNumber, y);
    } catch (error) {
      console.error("openPdfDestination:", error);
      this.#notify(LINK_NOTICES.failed);
    }
  }

  /**
   * @param {unknown} destination a named destination or an explicit one
   * @returns {Promise<unknown[]|null>} the explicit destination, or null
   */
  resolveDestination(destination) {
    const pdf = this.#viewer.pdf;
    return pdf ? resolveDestination(pdf, destination) : Promise.resolve(null);
  }

  /**
   * @param {unknown} pageReference an explicit destination's first element
   * @returns {Promise<number>} the page number from 1, or 0 when no page can be found
   */
  resolveDestinationPage(pageReference) {
    const pdf = this.#viewer.pdf;
    return pdf ? resolveDestinationPage(pdf, pageReference) : Promise.resolve(0);
  }

  /**
   * @param {unknown} explicit
   * @param {number} pageNumber the destination page
   * @returns {Promise<number>} the fraction 0..1 of the displayed page's height at which it lies
   */
  async resolveDestinationY(explicit, pageNumber) {
    const pdf = this.#viewer.pdf;
    if (!pdf) {
      return 0;
    }
    const view = this.#viewer.pageViews.get(pageNumber);
    if (view && !view.page && !view.awaited) {
      // A page that cannot be read has no user space to place a point in: its top edge.
      return 0;
    }
    const viewport = view?.page ? view.viewport : (await pdf.getPage(pageNumber)).getViewport({ scale: 1 });
    return destinationFraction(explicit, viewport);
  }
}
