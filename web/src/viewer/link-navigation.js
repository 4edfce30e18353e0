// Going to an internal destination of the document, and the notices of destinations that lead nowhere.
import { destinationFraction, LINK_NOTICES } from "./link-layer.js";

/** @typedef {import("./page-view.js").PdfPageView} PdfPageView */

/**
 * @typedef {Object} LinkNavigationOptions
 * @property {() => any} getDocument the open PDF.js document, or null
 * @property {(pageNumber: number) => PdfPageView|undefined} getPageView the current layout's page view
 * @property {(pageNumber: number, normalizedY: number) => Promise<void>} scrollToPoint
 * @property {(text: string) => void} notify shows a notice
 * @property {(destination: unknown) => Promise<unknown[]|null>} resolveDestination the explicit
 *   destination; the lookups go through the viewer's own methods, which a later viewer may replace
 * @property {(pageReference: unknown) => Promise<number>} resolveDestinationPage the page number, 0 for none
 * @property {(explicit: unknown, pageNumber: number) => Promise<number>} resolveDestinationY
 */

export class LinkNavigation {
  /** @type {LinkNavigationOptions} */
  #options;

  /** @param {LinkNavigationOptions} options */
  constructor(options) {
    this.#options = options;
  }

  /**
   * Goes to a link's destination in the document; failures end in a notice.
   * @param {unknown} destination a named destination or an explicit one
   */
  async openDestination(destination) {
    const { getDocument, scrollToPoint, resolveDestination, resolveDestinationPage, resolveDestinationY } =
      this.#options;
    const pdf = getDocument();
    if (!pdf) {
      return;
    }
    try {
      const explicit = await resolveDestination(destination);
      if (pdf !== getDocument()) {
        return;
      }
      if (!explicit) {
        this.#options.notify(LINK_NOTICES.destinationMissing);
        return;
      }
      const pageNumber = await resolveDestinationPage(explicit[0]);
      if (pdf !== getDocument()) {
        return;
      }
      if (pageNumber === 0) {
        this.#options.notify(LINK_NOTICES.pageMissing);
        return;
      }
      const y = await resolveDestinationY(explicit, pageNumber);
      if (pdf !== getDocument()) {
        return;
      }
      await scrollToPoint(pageNumber, y);
    } catch (error) {
      console.error("openPdfDestination:", error);
      this.#options.notify(LINK_NOTICES.failed);
    }
  }

  /**
   * @param {any} pdf the open document
   * @param {unknown} explicit
   * @param {number} pageNumber the destination page
   * @returns {Promise<number>} the fraction 0..1 of the displayed page's height at which it lies
   */
  async destinationY(pdf, explicit, pageNumber) {
    const view = this.#options.getPageView(pageNumber);
    if (view && !view.page && !view.awaited) {
      // A page that cannot be read has no user space to place a point in: its top edge.
      return 0;
    }
    const viewport = view?.page ? view.viewport : (await pdf.getPage(pageNumber)).getViewport({ scale: 1 });
    return destinationFraction(explicit, viewport);
  }
}
