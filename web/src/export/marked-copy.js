// The marked copy of a document: the source PDF rewritten with every mark drawn into its pages' content
// and every comment added as a text note. The saved copy and the print copy are both written here.
//
// Page-normalised points (0..1 of the page as shown, origin top left, y down) become points of the
// PDF page (origin bottom left, y up) through the page's frame as the viewer showed it; widths are in
// points. A copy is written whole or not at all: a copy missing a mark (a blur patch above all) would
// show what the user meant to cover.
import {
  BlendMode,
  ParseSpeeds,
  PDFArray,
  PDFBool,
  PDFDict,
  PDFDocument,
  PDFHexString,
  PDFName,
  PDFString,
} from "pdf-lib";
import { rectFromAnnotation } from "../engine/geometry.js";
import { colorChannels, thicknessRatioOf } from "../engine/mark-style.js";
import { markTypeOf } from "../engine/mark-types.js";
import { ContentText } from "./content-text.js";
import { blurImageScale, blurPatchJpeg, clampBlurBox } from "./marked-copy-blur.js";
import { MARKED_COPY_INFO_KEY } from "../viewer/identity.js";
import { hasUnusableBox, writeShownBox } from "./page-boxes.js";
import { shownPageFrame } from "./page-frame.js";
import { addPdfComment } from "./pdf-comments.js";

/** @typedef {import("../engine/records.js").Annotation} Annotation */
/** @typedef {import("../engine/records.js").DocumentAnnotations} DocumentAnnotations */
/** @typedef {import("../engine/geometry.js").NormalizedPoint} NormalizedPoint */
/** @typedef {{ x: number, y: number }} PdfPoint */

/**
 * The document's pages as the viewer shows them.
 * @typedef {Object} ShownPages
 * @property {number} count how many pages the viewer shows
 * @property {(pageNumber: number) => Promise<import("./page-frame.js").ShownPage>} page a page's box and
 *   rotation; asked once for each page with records, and for each page with a box the viewer could not
 *   use
 * @property {(pageNumber: number, scale: number) => Promise<HTMLCanvasElement>} render the page as shown,
 *   on white, at `scale` pixels per point; asked once for each page with blur boxes
 */

/**
 * @typedef {Object} MarkedCopySource
 * @property {Uint8Array} bytes the source file; never changed
 * @property {DocumentAnnotations} annotations the records to draw, read once
 * @property {ShownPages} shownPages
 */

/** Opacity bounds: a mark never vanishes entirely from the copy. */
const MIN_OPACITY = 0.05;
const MAX_OPACITY = 1;
/** Thinnest stroke, points, so a hairline still prints. */
const MIN_STROKE_WIDTH = 0.7;
/** Text highlights and highlighter bands darken what lies under them, like a marker on paper. */
const MARKER_BLEND = BlendMode.Multiply;
const DEFAULT_COLOR = "#000";
const PDF_ENDING = /\.pdf$/i;
const COPY_SUFFIX = "-marcado.pdf";

/**
 * The name offered for a marked copy: the file's name without a final ".pdf", then "-marcado.pdf".
 * @param {string} fileName
 */
export function markedCopyName(fileName) {
  return String(fileName ?? "").replace(PDF_ENDING, "") + COPY_SUFFIX;
}

/**
 * A record's colour as red, green and blue from 0 to 1 (see `colorChannels`); anything else (missing, not
 * hexadecimal, or of another length such as "#rrggbbaa") is drawn in the default colour, black.
 * @param {unknown} color
 * @returns {[number, number, number]}
 */
export function markColor(color) {
  const [red, green, blue] = colorChannels(color) ?? colorChannels(DEFAULT_COLOR);
  return [red / 255, green / 255, blue / 255];
}

/**
 * A record's opacity, 1 when missing, held within the drawable bounds.
 * @param {unknown} opacity
 */
export function markOpacity(opacity) {
  const value = typeof opacity === "number" && Number.isFinite(opacity) ? opacity : 1;
  return Math.min(MAX_OPACITY, Math.max(MIN_OPACITY, value));
}

/**
 * Stroke width in points of a pen, line or outline on a page `pageWidth` points wide.
 * @param {{ thicknessRatio?: unknown }} record
 * @param {number} pageWidth
 */
export function strokeWidth(record, pageWidth) {
  return Math.max(MIN_STROKE_WIDTH, thicknessRatioOf(record) * pageWidth);
}

/**
 * @typedef {Object} Paint
 * @property {[number, number, number]} color red, green, blue, 0..1
 * @property {number} opacity
 * @property {string} [blendMode]
 */

/**
 * Draws the marks of one page of a copy into a content stream of its own, appended after the page's
 * content (which pdf-lib encloses in a save and restore, so the marks start from the page's default
 * coordinates). Opacity and blend mode go through graphics states shared by all marks of the document,
 * so a long pen stroke does not add one per segment.
 */
export class PageMarks {
  #document;
  #page;
  #sharedStates;
  /** @type {Map<string, string>} resource names of the graphics states this page uses */
  #stateNames = new Map();
  /** @type {Promise<HTMLCanvasElement> | null} */
  #pageImage = null;
  #pageNumber;
  #renderPageImage;
  /** pixels per point of the page image */
  #imageScale;
  /** @type {import("./page-frame.js").PageFrame} */
  #frame;
  #content = new ContentText();

  /**
   * @param {Object} options
   * @param {PDFDocument} options.document
   * @param {import("pdf-lib").PDFPage} options.page
   * @param {number} options.pageNumber from 1
   * @param {import("./page-frame.js").PageFrame} options.frame the page as the viewer shows it
   * @param {Map<string, import("pdf-lib").PDFRef>} options.sharedStates graphics states of the document
   * @param {ShownPages["render"]} options.renderPageImage
   * @param {number} options.imageScale pixels per point of the page image, should it be needed
   */
  constructor({ document, page, pageNumber, frame, sharedStates, renderPageImage, imageScale }) {
    this.#document = document;
    this.#page = page;
    this.#pageNumber = pageNumber;
    this.#frame = frame;
    this.#sharedStates = sharedStates;
    this.#renderPageImage = renderPageImage;
    this.#imageScale = imageScale;
  }

  /** The page's width as shown, points: the measure of stroke widths. */
  get width() {
    return this.#frame.width;
  }

  /** The page's height as shown, points. */
  get height() {
    return this.#frame.height;
  }

  /**
   * A page-normalised point on the page.
   * @param {NormalizedPoint} point
   * @returns {PdfPoint}
   */
  toPdf(point) {
    return this.#frame.toPdf(point);
  }

  /**
   * A page-normalised box on the page: its lower-left corner and size in points.
   * @param {{ x: number, y: number, width: number, height: number }} box
   */
  boxToPdf(box) {
    return this.#frame.boxToPdf(box);
  }

  /**
   * The colour and the resource name of a graphics state with the paint's opacity (fill and stroke)
   * and blend mode.
   * @param {Paint} paint
   * @returns {import("./content-text.js").MarkPaint}
   */
  #paint({ color, opacity, blendMode }) {
    const key = `${opacity}|${blendMode ?? ""}`;
    let name = this.#stateNames.get(key);
    if (!name) {
      let ref = this.#sharedStates.get(key);
      if (!ref) {
        const state = this.#document.context.obj({ Type: "ExtGState", ca: opacity, CA: opacity, BM: blendMode });
        ref = this.#document.context.register(state);
        this.#sharedStates.set(key, ref);
      }
      name = this.#page.node.newExtGState("GS", ref).toString();
      this.#stateNames.set(key, name);
    }
    return { color, graphicsState: name };
  }

  /**
   * A straight line, square ends (the PDF default).
   * @param {PdfPoint} start
   * @param {PdfPoint} end
   * @param {number} width
   * @param {Paint} paint
   */
  line(start, end, width, paint) {
    this.#content.line(start, end, width, this.#paint(paint));
  }

  /**
   * A line with a filled circle of its width, no border, at either end.
   * @param {PdfPoint} start
   * @param {PdfPoint} end
   * @param {number} width
   * @param {Paint} paint
   */
  roundedLine(start, end, width, paint) {
    const markPaint = this.#paint(paint);
    this.#content.line(start, end, width, markPaint);
    this.#content.ellipse(start, width / 2, width / 2, markPaint);
    this.#content.ellipse(end, width / 2, width / 2, markPaint);
  }

  /**
   * A rectangle, filled or outlined (never both).
   * @param {{ x: number, y: number, width: number, height: number }} box points
   * @param {Paint} paint
   * @param {number} [outlineWidth] outlined with this width; filled without
   */
  rectangle(box, paint, outlineWidth) {
    this.#content.rectangle(box, { ...this.#paint(paint), outlineWidth });
  }

  /**
   * An ellipse, filled or outlined (never both).
   * @param {PdfPoint} centre
   * @param {number} radiusX
   * @param {number} radiusY
   * @param {Paint} paint
   * @param {number} [outlineWidth] outlined with this width; filled without
   */
  ellipse(centre, radiusX, radiusY, paint, outlineWidth) {
    this.#content.ellipse(centre, radiusX, radiusY, { ...this.#paint(paint), outlineWidth });
  }

  /**
   * A comment as a PDF text note on the page; nothing is drawn into the content.
   * @param {Annotation} record
   */
  note(record) {
    addPdfComment(this.#document, this.#page, record, this.#frame);
  }

  /**
   * A blurred patch of the page image laid over a blur box, both held within the page.
   * @param {Annotation} record
   */
  async blur(record) {
    const held = clampBlurBox(/** @type {any} */ (record));
    // The page as shown, on white; rendered once, on the page's first blur box.
    this.#pageImage ??= this.#renderPageImage(this.#pageNumber, this.#imageScale);
    const jpeg = await blurPatchJpeg(await this.#pageImage, held, this.#imageScale);
    const image = await this.#document.embedJpg(jpeg);
    const box = rectFromAnnotation(held, this.width, this.height);
    const name = this.#page.node.newXObject("Image", image.ref).toString();
    // The image is upright as shown: its lower-left corner is the box's as shown, and on a turned page
    // it is turned back by the page's rotation so that it shows upright again.
    const corner = this.toPdf({ x: box.left, y: box.top + box.height });
    this.#content.image(name, corner, box.pixelWidth, box.pixelHeight, this.#frame.rotation);
  }

  /** Appends the marks drawn to the page's content. */
  async finish() {
    if (this.#content.isEmpty) {
      return;
    }
    const context = this.#document.context;
    const text = this.#content.toString();
    // A few marks make a few hundred bytes, which compression hardly shortens; a compressor per page
    // cost more than the rest of the page's writing.
    const stream =
      text.length < COMPRESSED_CONTENT_LENGTH
        ? context.stream(text)
        : context.stream(await deflate(text), { Filter: "FlateDecode" });
    this.#page.node.addContentStream(context.register(stream));
  }
}

/** Length from which a page's marks are compressed, characters. */
const COMPRESSED_CONTENT_LENGTH = 1024;

/**
 * A text compressed for a FlateDecode stream by the browser's own zlib. pdf-lib's compressor, in
 * script, sets up its tables afresh for every stream: with one stream per marked page that was most
 * of the cost of a copy whose pages each hold a few marks. The bytes are written to the compressor
 * directly: reading them from a Blob's stream cost several milliseconds a page in Chromium, twenty
 * times the compression itself.
 * @param {string} text
 * @returns {Promise<Uint8Array>}
 */
async function deflate(text) {
  const compressor = new CompressionStream("deflate");
  const writer = compressor.writable.getWriter();
  const written = writer.write(new TextEncoder().encode(text)).then(() => writer.close());
  const [compressed] = await Promise.all([new Response(compressor.readable).arrayBuffer(), written]);
  return new Uint8Array(compressed);
}

/**
 * Draws one record on its page by its type's entry, with the drawing values worked out from the record;
 * unknown types draw nothing. Records whose geometry is missing or unreadable draw nothing, as on screen.
 * @param {PageMarks} marks
 * @param {Annotation} record
 */
async function drawRecord(marks, record) {
  const markType = markTypeOf(record.type);
  if (!markType) {
    return;
  }
  const paint = { color: markColor(record.color), opacity: markOpacity(record.opacity) };
  const marker = { ...paint, blendMode: MARKER_BLEND };
  await markType.paintPdf(marks, record, { paint, marker, width: strokeWidth(record, marks.width) });
}

/**
 * Writes the marked copy: the source loaded afresh (an encrypted source is refused), the marks of each
 * page drawn over its content in list order, the box each page was shown in written over its boxes that
 * the viewer could not use (see page-boxes.js), and the whole file written anew as a changed copy with an
 * identity of its own. Records under page numbers the document does not have are left out. Any mark that
 * cannot be written fails the copy, and so does a file whose pages the writer reads otherwise than the
 * viewer showed them: marks would land on other pages, or on none.
 * @param {MarkedCopySource} source
 * @returns {Promise<Uint8Array>} the copy
 */
export async function writeMarkedCopy({ bytes, annotations, shownPages }) {
  // The library's load and save hand control back through a timer every few dozen objects by default.
  // While the busy overlay animates, each of those timers waited for the page's next turn, which made the
  // copy of a long document several times slower than its own work; the file written is the same.
  const document = await PDFDocument.load(bytes.slice(), { parseSpeed: ParseSpeeds.Fastest });
  const pages = document.getPages();
  if (pages.length !== shownPages.count) {
    throw new Error(`the writer reads ${pages.length} pages where the viewer shows ${shownPages.count}`);
  }
  /** @type {Map<string, import("pdf-lib").PDFRef>} */
  const sharedStates = new Map();
  for (let index = 0; index < pages.length; index++) {
    const pageNumber = index + 1;
    const page = pages[index];
    const records = annotations?.[String(pageNumber)];
    const marked = Array.isArray(records) && records.length > 0;
    // A page shown in a box other than its own (its media box empty, say) gets the box it was shown in:
    // other readers would show it, and its marks, in a box of their own choosing.
    const unusableBox = hasUnusableBox(page.node);
    if (!marked && !unusableBox) {
      continue;
    }
    const shown = await shownPages.page(pageNumber);
    const frame = shownPageFrame(shown);
    if (unusableBox) {
      writeShownBox(page.node, shown.view);
    }
    if (!marked) {
      continue;
    }
    const marks = new PageMarks({
      document,
      page,
      pageNumber,
      frame,
      sharedStates,
      renderPageImage: shownPages.render,
      imageScale: blurImageScale(records),
    });
    for (const record of records) {
      await drawRecord(marks, record);
    }
    await marks.finish();
  }
  markAsChangedCopy(document);
  // Never a page the source does not have: the library's save adds a blank one to a document without.
  return document.save({ objectsPerTick: Infinity, addDefaultPage: false });
}

/** Length in bytes of a file identifier that the PDF library takes as a fingerprint. */
const FILE_ID_BYTES = 16;

/** A new file identifier: 16 random bytes. */
function newFileId() {
  return PDFHexString.of(
    Array.from(globalThis.crypto.getRandomValues(new Uint8Array(FILE_ID_BYTES)), (byte) =>
      byte.toString(16).padStart(2, "0"),
    ).join(""),
  );
}

/**
 * Makes the copy a document of its own for the reader, the way a changed PDF is told from its original:
 * the trailer /ID keeps its first (permanent) identifier and gets a new second (changing) one; a source
 * without a usable first identifier gets a new one as well. The document information says the file is a
 * marked copy, so the reader knows it by both identifiers while every source keeps its identity.
 * @param {PDFDocument} document
 */
function markAsChangedCopy(document) {
  const { context } = document;
  const ids = context.trailerInfo.ID;
  const first = ids instanceof PDFArray && ids.size() > 0 ? ids.get(0) : null;
  const firstBytes = first instanceof PDFHexString || first instanceof PDFString ? first.asBytes() : null;
  const usable = firstBytes?.length === FILE_ID_BYTES && firstBytes.some((byte) => byte !== 0);
  context.trailerInfo.ID = context.obj([usable ? first : newFileId(), newFileId()]);
  // The library's load has written the document information already (producer, dates).
  context.lookup(context.trailerInfo.Info, PDFDict).set(PDFName.of(MARKED_COPY_INFO_KEY), PDFBool.True);
}
