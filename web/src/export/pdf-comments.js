// Comment notes of a marked copy: each comment becomes a PDF text annotation, the note icon that readers
// show on the page and open as a pop-up holding the comment and the passage it refers to.
import { PDFHexString } from "pdf-lib";

/** @typedef {import("../engine/geometry.js").HighlightRect} HighlightRect */

/**
 * What a note is made from: the fields of a comment record that matter here.
 * @typedef {Object} PdfCommentAnnotation
 * @property {string} [comment] the comment; empty after trimming means no note
 * @property {string} [text] the commented passage
 * @property {HighlightRect[]} [rects] the passage's rectangles, page-normalised; the last one anchors the note
 */

/** Icon size in points: a share of the page width, held between readable bounds. */
const ICON_SHARE = 0.024;
const ICON_MIN = 12;
const ICON_MAX = 18;

/** Anchor of a comment without rectangles: near the page's top-left corner, page-normalised. */
const FALLBACK_ANCHOR = Object.freeze({ x: 0.03, y: 0.03, width: 0, height: 0 });

const NOTE_AUTHOR = "Quenfor";
const NOTE_SUBJECT = "Comentário";
const PASSAGE_LABEL = "Trecho comentado: ";
/** Colour of the note icon (RGB, 0..1): the comments' amber. */
const NOTE_COLOR = Object.freeze([1, 0.72, 0.12]);
/** Annotation flag Print: readers print the note with its page. */
const PRINT_FLAG = 4;

/**
 * Side of the square note icon on a page `pageWidth` points wide.
 * @param {number} pageWidth
 */
export function noteIconSize(pageWidth) {
  return Math.min(ICON_MAX, Math.max(ICON_MIN, ICON_SHARE * pageWidth));
}

/**
 * The note's icon on the page as shown, in points from the lower-left corner: centred on the anchor's
 * right edge, hanging down from its top edge, kept inside the page.
 * @param {HighlightRect[] | undefined} rects page-normalised, top-left origin
 * @param {number} pageWidth points, as shown
 * @param {number} pageHeight points, as shown
 * @returns {[number, number, number, number]} x1, y1, x2, y2
 */
export function noteRect(rects, pageWidth, pageHeight) {
  const last = Array.isArray(rects) ? rects[rects.length - 1] : undefined;
  // A rectangle that cannot be read (from a damaged draft) would write NaN into the file.
  const readable = last && [last.x, last.y, last.width, last.height].every(Number.isFinite);
  const anchor = readable ? last : FALLBACK_ANCHOR;
  const size = noteIconSize(pageWidth);
  const x = Math.max(0, Math.min(pageWidth - size, (anchor.x + anchor.width) * pageWidth - size / 2));
  const y = Math.max(0, Math.min(pageHeight - size, pageHeight - anchor.y * pageHeight - size));
  return [x, y, x + size, y + size];
}

/**
 * The note's /Rect on the page itself. On a page shown as its MediaBox from 0,0 without rotation this
 * is the icon as shown; otherwise the icon's box is carried through the page's frame.
 * @param {import("./page-frame.js").PageFrame} frame
 * @param {HighlightRect[] | undefined} rects
 * @returns {[number, number, number, number]}
 */
function noteRectOnPage(frame, rects) {
  const { width, height } = frame;
  const [x1, y1, x2, y2] = noteRect(rects, width, height);
  const box = frame.boxToPdf({
    x: x1 / width,
    y: 1 - y2 / height,
    width: (x2 - x1) / width,
    height: (y2 - y1) / height,
  });
  return [box.x, box.y, box.x + box.width, box.y + box.height];
}

/**
 * The note's text: the comment, then the passage under its label when there is one; null when the
 * comment is empty, since such a record gets no note.
 * @param {PdfCommentAnnotation} annotation
 * @returns {string | null}
 */
export function noteContents({ comment, text }) {
  const body = typeof comment === "string" ? comment.trim() : "";
  if (!body) {
    return null;
  }
  const passage = typeof text === "string" ? text.trim() : "";
  return passage ? `${body}\n\n${PASSAGE_LABEL}${passage}` : body;
}

/**
 * Adds one text note for a comment to a page of the copy being written, after the page's own
 * annotations. Errors of the PDF library reach the caller.
 * @param {import("pdf-lib").PDFDocument} document
 * @param {import("pdf-lib").PDFPage} page
 * @param {PdfCommentAnnotation} annotation
 * @param {import("./page-frame.js").PageFrame} frame the page as the viewer shows it
 */
export function addPdfComment(document, page, annotation, frame) {
  const contents = noteContents(annotation);
  if (contents === null) {
    return;
  }
  // Plain strings become names, numbers and booleans their PDF kinds; texts go as UTF-16BE hex strings.
  const note = document.context.obj({
    Type: "Annot",
    Subtype: "Text",
    Rect: noteRectOnPage(frame, annotation.rects),
    Contents: PDFHexString.fromText(contents),
    T: PDFHexString.fromText(NOTE_AUTHOR),
    Subj: PDFHexString.fromText(NOTE_SUBJECT),
    Name: "Comment",
    C: [...NOTE_COLOR],
    F: PRINT_FLAG,
    Open: false,
  });
  page.node.addAnnot(document.context.register(note));
}
