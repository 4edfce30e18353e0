// Page images for a marked copy, kept to the document the copy started from.

/**
 * The page image source of a marked copy of the document whose bytes are `bytes`. An image made after
 * the viewer moved to another document (a tab switch) is refused with `changedMessage`: that document's
 * content would otherwise go into this copy.
 * @param {{ fileBytes: unknown, renderPageForExport: (pageNumber: number, scale: number) => Promise<any> }} viewer
 * @param {unknown} bytes the document's bytes when the copy started
 * @param {string} changedMessage the user's message when the document changed
 * @returns {(pageNumber: number, scale: number) => Promise<any>}
 */
export function documentPageImages(viewer, bytes, changedMessage) {
  return async (pageNumber, scale) => {
    const image = await viewer.renderPageForExport(pageNumber, scale);
    if (viewer.fileBytes !== bytes) {
      throw new Error(changedMessage);
    }
    return image;
  };
}
