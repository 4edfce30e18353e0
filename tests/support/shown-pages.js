// A document's pages as the viewer shows them, read by the viewer's own PDF library in node, for
// writing marked copies outside the page.
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";

/** @typedef {import("../../web/src/export/marked-copy.js").ShownPages} ShownPages */

const noPageImages = () => Promise.reject(new Error("no page image expected"));

/**
 * The shown pages of `bytes`: page count, and each page's visible box and rotation as the viewer reads
 * them. Page images are not made here: a copy that asks for one fails.
 * @param {Uint8Array} bytes
 * @returns {Promise<ShownPages>}
 */
export async function viewerPages(bytes) {
  const task = getDocument({ data: bytes.slice(), verbosity: 0, stopAtErrors: false });
  try {
    const pdf = await task.promise;
    const boxes = [];
    for (let pageNumber = 1; pageNumber <= pdf.numPages; pageNumber++) {
      const page = await pdf.getPage(pageNumber);
      boxes.push({ view: [...page.view], rotation: page.rotate });
    }
    return {
      count: pdf.numPages,
      page: async (pageNumber) => boxes[pageNumber - 1],
      render: noPageImages,
    };
  } finally {
    await task.destroy();
  }
}
