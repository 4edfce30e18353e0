// The pages of a marked copy as the viewer shows them, kept to the document the copy started from.

/** @typedef {import("./marked-copy.js").ShownPages} ShownPages */

/**
 * What a marked copy needs of the viewer.
 * @typedef {Object} ShownPagesViewer
 * @property {unknown} fileBytes
 * @property {{ numPages: number } | null} pdf
 * @property {(pageNumber: number) => Promise<import("./page-frame.js").ShownPage>} pageBoxForExport
 * @property {(pageNumber: number, scale: number) => Promise<HTMLCanvasElement>} renderPageForExport
 */

/**
 * The shown pages of the document whose bytes are `bytes`, which the viewer shows now. A page read after
 * the viewer moved to another document (a tab switch) is refused with `changedMessage`: that document's
 * pages would otherwise shape or fill this copy.
 * @param {ShownPagesViewer} viewer
 * @param {unknown} bytes the document's bytes when the copy started
 * @param {string} changedMessage the user's message when the document changed
 * @returns {ShownPages}
 */
export function shownDocumentPages(viewer, bytes, changedMessage) {
  /**
   * @template T
   * @param {Promise<T>} read
   * @returns {Promise<T>}
   */
  const ofThisDocument = async (read) => {
    const value = await read;
    if (viewer.fileBytes !== bytes) {
      throw new Error(changedMessage);
    }
    return value;
  };
  return {
    count: viewer.pdf?.numPages ?? 0,
    page: (pageNumber) => ofThisDocument(viewer.pageBoxForExport(pageNumber)),
    render: (pageNumber, scale) => ofThisDocument(viewer.renderPageForExport(pageNumber, scale)),
  };
}
