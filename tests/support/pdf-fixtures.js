// Small PDFs generated for tests, so no binary fixture lives in the repository.
import { randomBytes } from "node:crypto";
import { PDFDocument, StandardFonts, rgb } from "pdf-lib";

/**
 * @typedef {Object} PdfFixtureOptions
 * @property {number} [pages] number of pages (default 1)
 * @property {[number, number]} [size] page width and height in points (default A4 portrait)
 * @property {(pageNumber: number) => string} [text] the text line drawn near the top of each page
 * @property {string} [title] document title in the information dictionary
 */

/**
 * Builds a PDF whose pages carry one line of text each ("Página N" by default).
 * @param {PdfFixtureOptions} [options]
 * @returns {Promise<Uint8Array>}
 */
export async function makePdf({ pages = 1, size = [595, 842], text = (n) => `Página ${n}`, title } = {}) {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  if (title) {
    document.setTitle(title);
  }
  for (let number = 1; number <= pages; number++) {
    const page = document.addPage(size);
    page.drawText(text(number), { x: 50, y: size[1] - 80, size: 24, font, color: rgb(0, 0, 0) });
  }
  return document.save();
}

/**
 * A PDF of about `bytes` size: ten text pages and one large incompressible stream that no page uses, so
 * its size weighs on reading and parsing but not on drawing the first page.
 * @param {number} bytes
 * @returns {Promise<Uint8Array>}
 */
export async function makeLargePdf(bytes) {
  const document = await PDFDocument.load(await makePdf({ pages: 10 }));
  document.context.register(document.context.stream(randomBytes(bytes)));
  return document.save({ useObjectStreams: false });
}
