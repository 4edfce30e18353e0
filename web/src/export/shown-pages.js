// The marked copy of the document the viewer shows, with its pages as the viewer shows them, kept to the
// document the copy started from. Save-as and print both write it.
import { markedCopyName, writeMarkedCopy } from "./marked-copy.js";

/** @typedef {import("./marked-copy.js").ShownPages} ShownPages */
/** @typedef {import("../engine/records.js").DocumentAnnotations} DocumentAnnotations */
/** @typedef {import("../chrome/window-outputs.js").BusyLook} BusyLook */

/**
 * How the busy overlay shows while a copy is written: covering the document. The copy renders its blur
 * pages as the screen shows them, which waits for a display frame between the slices of each page, and
 * the overlay's blurred backdrop made those frames slow.
 * @type {Readonly<BusyLook>}
 */
export const COPY_WAIT = Object.freeze({ covering: true });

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
function shownDocumentPages(viewer, bytes, changedMessage) {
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

/**
 * Writes the marked copy of the document shown. Its bytes, records and name are taken at the call, before
 * any wait, so the copy is of one document throughout.
 * @param {{ viewer: ShownPagesViewer & { fileBytes: Uint8Array, fileName: string },
 *   engine: { getAll(): DocumentAnnotations }, changedMessage: string }} options `changedMessage`: the
 *   user's message when the viewer moves to another document meanwhile
 * @returns {Promise<{ bytes: Uint8Array, suggestedName: string }>} the copy and the name it is offered under
 */
export async function writeShownDocumentCopy({ viewer, engine, changedMessage }) {
  const bytes = viewer.fileBytes;
  const suggestedName = markedCopyName(viewer.fileName);
  const annotations = engine.getAll();
  const shownPages = shownDocumentPages(viewer, bytes, changedMessage);
  return { bytes: await writeMarkedCopy({ bytes, annotations, shownPages }), suggestedName };
}
