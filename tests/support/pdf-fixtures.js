// Small PDFs generated for tests, so no binary fixture lives in the repository.
import { randomBytes } from "node:crypto";
import { degrees, PDFDocument, PDFName, PDFString, rgb, StandardFonts } from "pdf-lib";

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
 * A link of {@link makeLinkedPdf}: on page `page` (from 1), over `rect` in that page's user space, either
 * to a web address (`uri`), to a destination (`dest`), or to nothing (PDF.js keeps only the address of a
 * link that has both).
 * A destination is a name (string), or { page (from 1) | index (a raw page index) | notAPage, mode, args }.
 * @typedef {Object} LinkFixture
 * @property {number} page
 * @property {[number, number, number, number]} rect
 * @property {string} [uri]
 * @property {string|{ page?: number, index?: number, notAPage?: boolean, mode?: string, args?: (number|null)[] }} [dest]
 */

/**
 * A PDF with link annotations and named destinations.
 * @param {{ pages: Array<{ size?: [number, number], rotate?: number, mediaBox?: [number, number, number, number] (x1, y1, x2, y2),
 *   marks?: Array<[number, number]> }>, links: LinkFixture[], named?: Record<string, LinkFixture["dest"]> }} options
 *   `marks` are points of the page's user space drawn as 8 pt black squares.
 * @returns {Promise<Uint8Array>}
 */
export async function makeLinkedPdf({ pages, links, named = {} }) {
  const document = await PDFDocument.create();
  const pageObjects = pages.map(({ size = [612, 792], rotate = 0, mediaBox, marks = [] }) => {
    const page = document.addPage(size);
    if (mediaBox) {
      const [x1, y1, x2, y2] = mediaBox;
      page.setMediaBox(x1, y1, x2 - x1, y2 - y1);
    }
    page.setRotation(degrees(rotate));
    for (const [x, y] of marks) {
      page.drawRectangle({ x: x - 4, y: y - 4, width: 8, height: 8, color: rgb(0, 0, 0) });
    }
    return page;
  });
  const { context } = document;
  const destination = (dest) => {
    if (typeof dest === "string") {
      return PDFString.of(dest);
    }
    const target = dest.notAPage
      ? document.catalog.get(PDFName.of("Pages"))
      : (dest.index ?? pageObjects[dest.page - 1].ref);
    return context.obj([target, dest.mode ?? "XYZ", ...(dest.args ?? [null, null, null])]);
  };
  for (const { page, rect, uri, dest } of links) {
    const annotation = { Type: "Annot", Subtype: "Link", Rect: rect, Border: [0, 0, 0] };
    if (uri !== undefined) {
      annotation.A = { Type: "Action", S: "URI", URI: PDFString.of(uri) };
    }
    if (dest !== undefined) {
      annotation.Dest = destination(dest);
    }
    pageObjects[page - 1].node.addAnnot(context.register(context.obj(annotation)));
  }
  const names = Object.entries(named).flatMap(([name, dest]) => [PDFString.of(name), destination(dest)]);
  if (names.length > 0) {
    document.catalog.set(PDFName.of("Names"), context.obj({ Dests: context.obj({ Names: names }) }));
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

/**
 * A PDF written byte by byte whose page tree names, in place of some pages, an object that is not a
 * dictionary (as damaged files do): readers refuse those pages and read the others. Each page hangs
 * under a node of its own that counts it, so that a reader finds the pages after a damaged one without
 * passing through it. Each readable page shows "Página N" near its top, with a link to
 * https://example.test/N over that line.
 * @param {{ pages: number, unreadable: number[], size?: [number, number] }} options `unreadable`: page
 *   numbers from 1
 * @returns {Uint8Array}
 */
export function makePdfWithUnreadablePages({ pages, unreadable, size = [612, 792] }) {
  const [width, height] = size;
  const objects = [];
  /** @param {string} body @returns {number} the object's number */
  const add = (body) => objects.push(body);
  add("<< /Type /Catalog /Pages 2 0 R >>");
  add(""); // the page tree, written once its kids are known
  const font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const kids = [];
  for (let number = 1; number <= pages; number++) {
    const node = add(""); // the page's own node, written once its kid is known
    kids.push(node);
    if (unreadable.includes(number)) {
      // A number where a page dictionary belongs.
      objects[node - 1] = `<< /Type /Pages /Parent 2 0 R /Kids [${add(String(number))} 0 R] /Count 1 >>`;
      continue;
    }
    const line = `BT /F1 24 Tf 50 ${height - 80} Td (P\\341gina ${number}) Tj ET`;
    const contents = add(`<< /Length ${line.length} >>\nstream\n${line}\nendstream`);
    const link = add(
      `<< /Type /Annot /Subtype /Link /Rect [50 ${height - 86} 200 ${height - 56}] /Border [0 0 0] ` +
        `/A << /S /URI /URI (https://example.test/${number}) >> >>`,
    );
    const page = add(
      `<< /Type /Page /Parent ${node} 0 R /MediaBox [0 0 ${width} ${height}] ` +
        `/Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${contents} 0 R /Annots [${link} 0 R] >>`,
    );
    objects[node - 1] = `<< /Type /Pages /Parent 2 0 R /Kids [${page} 0 R] /Count 1 >>`;
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.map((kid) => `${kid} 0 R`).join(" ")}] /Count ${pages} >>`;
  let text = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  const offsets = [];
  for (const [index, body] of objects.entries()) {
    offsets.push(text.length);
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
  }
  const xref = text.length;
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  text += offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("");
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  // One byte per character: the offsets above count characters.
  return Uint8Array.from(text, (character) => character.charCodeAt(0));
}
