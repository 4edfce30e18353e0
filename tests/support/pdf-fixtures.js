// Small PDFs generated for tests, so no binary fixture lives in the repository.
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { degrees, PDFDocument, PDFName, PDFString, rgb, StandardFonts } from "pdf-lib";

/**
 * @typedef {Object} PdfFixtureOptions
 * @property {number} [pages] number of pages (default 1)
 * @property {[number, number] | ((pageNumber: number) => [number, number])} [size] page width and height in
 *   points, or the size of each page (default A4 portrait)
 * @property {(pageNumber: number) => string} [text] the text line drawn near the top of each page
 * @property {string} [title] document title in the information dictionary
 */

/**
 * A {@link makePdf} document encrypted by qpdf (AES-256) under an owner password only: it opens without
 * a password, but its permissions forbid changing it.
 * @param {PdfFixtureOptions} [options]
 * @returns {Promise<Buffer>}
 */
export async function makeEncryptedPdf(options) {
  const folder = mkdtempSync(join(tmpdir(), "encrypted-pdf-"));
  try {
    writeFileSync(join(folder, "plain.pdf"), await makePdf(options));
    execFileSync("qpdf", ["--encrypt", "", "dono", "256", "--", join(folder, "plain.pdf"), join(folder, "locked.pdf")]);
    return readFileSync(join(folder, "locked.pdf"));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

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
    const pageSize = typeof size === "function" ? size(number) : size;
    const page = document.addPage(pageSize);
    page.drawText(text(number), { x: 50, y: pageSize[1] - 80, size: 24, font, color: rgb(0, 0, 0) });
  }
  return document.save();
}

/** Page size in points of {@link makeScreenAndPrintAnnotationsPdf}. */
export const ANNOTATED_PAGE_SIZE = [400, 500];

/**
 * Where the annotations of {@link makeScreenAndPrintAnnotationsPdf} lie, page-normalised (0..1 of the
 * page as shown, origin top left): a red square shown on screen only, and a blue stamp printed only.
 */
export const ANNOTATED_BOXES = Object.freeze({
  screenOnly: Object.freeze({ x: 0.1, y: 0.3, width: 0.35, height: 0.4 }),
  printOnly: Object.freeze({ x: 0.55, y: 0.3, width: 0.35, height: 0.4 }),
});

/**
 * A page of {@link ANNOTATED_PAGE_SIZE} with a line of text and two annotations whose appearance
 * streams fill their boxes ({@link ANNOTATED_BOXES}): a red square without the Print flag (shown on
 * screen, left out of print) and a blue stamp with the Print and NoView flags (a watermark that prints
 * but is not shown on screen).
 * @returns {Promise<Uint8Array>}
 */
export async function makeScreenAndPrintAnnotationsPdf() {
  const [width, height] = ANNOTATED_PAGE_SIZE;
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  const page = document.addPage([width, height]);
  page.drawText("Anotações sob o borrão", { x: 40, y: height - 60, size: 18, font, color: rgb(0, 0, 0) });
  const { context } = document;
  const PRINT = 4;
  const NO_VIEW = 32;
  const annotation = (subtype, box, color, flags) => {
    const rect = [box.x * width, (1 - box.y - box.height) * height, (box.x + box.width) * width, (1 - box.y) * height];
    const [boxWidth, boxHeight] = [rect[2] - rect[0], rect[3] - rect[1]];
    const appearance = context.stream(`${color} rg 0 0 ${boxWidth} ${boxHeight} re f`, {
      Type: "XObject",
      Subtype: "Form",
      BBox: [0, 0, boxWidth, boxHeight],
    });
    return context.register(
      context.obj({
        Type: "Annot",
        Subtype: subtype,
        Rect: rect,
        F: flags,
        Border: [0, 0, 0],
        AP: { N: context.register(appearance) },
      }),
    );
  };
  page.node.set(
    PDFName.of("Annots"),
    context.obj([
      annotation("Square", ANNOTATED_BOXES.screenOnly, "1 0 0", 0),
      annotation("Stamp", ANNOTATED_BOXES.printOnly, "0 0 1", PRINT | NO_VIEW),
    ]),
  );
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
 * A PDF written by hand from its objects' bodies (object n is `objects[n - 1]`, object 1 the catalog),
 * with a correct cross-reference table: for page trees and boxes that a PDF library would not write.
 * One byte per character, so that the offsets count bytes: bodies hold Latin-1 text only.
 * @param {string[]} objects
 * @returns {Uint8Array}
 */
export function handWrittenPdf(objects) {
  let text = "%PDF-1.7\n";
  const offsets = objects.map((body, index) => {
    const offset = text.length;
    text += `${index + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const table = offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("");
  text += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${table}`;
  text += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${text.indexOf("xref\n")}\n%%EOF\n`;
  return Uint8Array.from(text, (character) => character.charCodeAt(0));
}

/**
 * A hand-written PDF of one text line per page, whose page dictionaries hold the given entries besides
 * their parent, content and resources: for pages without a /Type, or with an empty or missing /MediaBox.
 * @param {string[]} pageEntries one per page, e.g. "/Type /Page /MediaBox [0 0 0 0]"
 * @param {string} [text] printable ASCII
 * @param {string} [treeEntries] entries of the page tree's root, which its pages inherit, e.g.
 *   "/MediaBox [0 0 300 400]"
 * @returns {Uint8Array}
 */
export function pdfOfPageEntries(pageEntries, text = "SECRET", treeEntries = "") {
  const content = `BT /F1 24 Tf 50 300 Td (${text}) Tj ET`;
  const kids = pageEntries.map((_, index) => `${index + 5} 0 R`).join(" ");
  return handWrittenPdf([
    "<< /Type /Catalog /Pages 2 0 R >>",
    `<< /Type /Pages /Kids [${kids}] /Count ${pageEntries.length} ${treeEntries}>>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`,
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ...pageEntries.map(
      (entries) => `<< /Parent 2 0 R ${entries} /Contents 3 0 R /Resources << /Font << /F1 4 0 R >> >> >>`,
    ),
  ]);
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
  return handWrittenPdf(objects);
}
