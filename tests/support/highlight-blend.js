// A page half black, half white, with one mark of each highlight kind across the border: under a
// multiplied highlight the black stays black and the white takes the highlight's colour.
import { PDFDocument, rgb } from "pdf-lib";

import { highlighterRecord, highlightRecord, point, rect } from "./records.js";

export const HIGHLIGHT_COLOR = "#ffd84d";
export const HIGHLIGHT_OPACITY = 0.42;

/** Page-normalised x of a point over the black half and of one over the white half. */
export const OVER_BLACK_X = 0.35;
export const OVER_WHITE_X = 0.65;

const style = { color: HIGHLIGHT_COLOR, opacity: HIGHLIGHT_OPACITY };

/** Each highlight kind, and the page-normalised height at which it crosses the page. */
export const HIGHLIGHT_MARKS = [
  {
    y: 0.15,
    record: highlightRecord({ id: "text", ...style, rects: [rect(0.2, 0.1, 0.6, 0.1)] }),
  },
  {
    y: 0.35,
    record: highlighterRecord("highlighterLine", {
      id: "line",
      ...style,
      widthRatio: 0.08,
      start: point(0.2, 0.35),
      end: point(0.8, 0.35),
    }),
  },
  {
    y: 0.55,
    record: highlighterRecord("highlighterFree", {
      id: "free",
      ...style,
      widthRatio: 0.08,
      smoothing: 0.68,
      points: [point(0.2, 0.55), point(0.5, 0.55), point(0.8, 0.55)],
    }),
  },
];

/** @returns {Promise<Uint8Array>} one page, its left half black */
export async function makeHalfBlackPdf() {
  const document = await PDFDocument.create();
  const page = document.addPage([600, 400]);
  page.drawRectangle({ x: 0, y: 0, width: 300, height: 400, color: rgb(0, 0, 0) });
  return document.save();
}

/** The highlight colour multiplied into white: what a reader shows of the marked copy. */
export function multipliedOnWhite() {
  const value = Number.parseInt(HIGHLIGHT_COLOR.slice(1), 16);
  return [16, 8, 0].map((shift) =>
    Math.round(255 * (1 - HIGHLIGHT_OPACITY) + HIGHLIGHT_OPACITY * ((value >> shift) & 255)),
  );
}

/** Black stays black under a multiplied highlight: every channel well below the text's surroundings. */
export const BLACK_LIMIT = 40;

/** Levels by which two renderings of the same colour may differ (rounding, colour conversion). */
export const COLOUR_TOLERANCE = 4;
