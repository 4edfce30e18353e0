// Text selections on a page's text layer, and the text highlight and comment records made from them.

import { normalizeHighlightRects } from "./geometry.js";
import { COMMENT_COLOR } from "./mark-style.js";

/** @typedef {import("./geometry.js").HighlightRect} HighlightRect */
/** @typedef {import("./records.js").Annotation} Annotation */

/**
 * @typedef {Object} ClientBox
 * @property {number} left
 * @property {number} top
 * @property {number} right
 * @property {number} bottom
 * @property {number} width
 * @property {number} height
 */

/**
 * What the engine makes of a text selection on one page.
 * @typedef {Object} TextSelectionSnapshot
 * @property {number} pageNumber
 * @property {HighlightRect[]} rects page-normalised, merged into lines
 * @property {string} text the selected text, trimmed
 * @property {ClientBox} clientRect the selection's box in client CSS px
 * @property {{ x: number, y: number }} [pointer] where the button was released, client CSS px
 */

/** Colour and opacity of a text highlight whose appearance gives none. */
export const TEXT_HIGHLIGHT_COLOR = "#ffd84d";
export const TEXT_HIGHLIGHT_OPACITY = 0.42;
/** Fragments this thin or thinner, in CSS px, are selection artefacts (line ends, empty spans). */
const MIN_FRAGMENT_PX = 1;
/** A rectangle may stick out of the page by this share of it: glyph boxes overhang a little. */
const PAGE_SLACK = 0.01;

/**
 * The page-space rectangles and the client box of a selection's client rectangles on one text layer.
 * @param {Iterable<Pick<ClientBox, "left" | "top" | "width" | "height">>} clientRects
 * @param {Pick<ClientBox, "left" | "top" | "right" | "bottom" | "width" | "height">} layerBox
 * @returns {{ rects: HighlightRect[], clientRect: ClientBox } | null} null when nothing on the page is selected
 */
export function selectionGeometry(clientRects, layerBox) {
  if (!(layerBox.width > 0) || !(layerBox.height > 0)) {
    return null;
  }
  const kept = [...clientRects].filter(
    (rect) =>
      rect.width > MIN_FRAGMENT_PX &&
      rect.height > MIN_FRAGMENT_PX &&
      rect.left <= layerBox.right &&
      rect.left + rect.width >= layerBox.left &&
      rect.top <= layerBox.bottom &&
      rect.top + rect.height >= layerBox.top,
  );
  const rects = normalizeHighlightRects(
    kept.map((rect) => ({
      x: (rect.left - layerBox.left) / layerBox.width,
      y: (rect.top - layerBox.top) / layerBox.height,
      width: rect.width / layerBox.width,
      height: rect.height / layerBox.height,
    })),
  ).filter(
    (rect) =>
      rect.x >= -PAGE_SLACK &&
      rect.y >= -PAGE_SLACK &&
      rect.x + rect.width <= 1 + PAGE_SLACK &&
      rect.y + rect.height <= 1 + PAGE_SLACK,
  );
  if (rects.length === 0) {
    return null;
  }
  const left = Math.min(...kept.map((rect) => rect.left));
  const top = Math.min(...kept.map((rect) => rect.top));
  const right = Math.max(...kept.map((rect) => rect.left + rect.width));
  const bottom = Math.max(...kept.map((rect) => rect.top + rect.height));
  return { rects, clientRect: { left, top, right, bottom, width: right - left, height: bottom - top } };
}

/**
 * The snapshot of the document's selection when it lies within one page's text layer.
 * @param {Selection | null | undefined} selection
 * @param {number} pageNumber
 * @param {HTMLElement} textLayer
 * @returns {TextSelectionSnapshot | null}
 */
export function readSelectionSnapshot(selection, pageNumber, textLayer) {
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) {
    return null;
  }
  const range = selection.getRangeAt(0);
  // A selection reaching into another page has its common ancestor above this layer.
  if (!textLayer.contains(range.commonAncestorContainer)) {
    return null;
  }
  const geometry = selectionGeometry(range.getClientRects(), textLayer.getBoundingClientRect());
  if (!geometry) {
    return null;
  }
  return { pageNumber, rects: geometry.rects, text: selection.toString().trim(), clientRect: geometry.clientRect };
}

/**
 * The page a snapshot names, or 0 when it names none. Only whole page numbers from 1 make a page key
 * that a stored draft can be read back with.
 * @param {Partial<TextSelectionSnapshot> | null | undefined} snapshot
 * @returns {number}
 */
export function snapshotPageNumber(snapshot) {
  const pageNumber = Number(snapshot?.pageNumber);
  return Number.isInteger(pageNumber) && pageNumber >= 1 ? pageNumber : 0;
}

/**
 * @param {Partial<TextSelectionSnapshot>} snapshot
 * @returns {HighlightRect[]} empty when the snapshot has no usable rectangle
 */
function snapshotRects(snapshot) {
  return Array.isArray(snapshot.rects) ? normalizeHighlightRects(snapshot.rects) : [];
}

/** @param {unknown} text */
const trimmedText = (text) => (typeof text === "string" ? text.trim() : "");

/**
 * A text highlight record for a snapshot, or null when the snapshot names no page or no rectangle.
 * @param {Partial<TextSelectionSnapshot> | null | undefined} snapshot
 * @param {{ color?: string, opacity?: number } | null | undefined} appearance
 * @param {string} id
 * @returns {{ pageNumber: number, record: Annotation } | null}
 */
export function textHighlightRecord(snapshot, appearance, id) {
  const pageNumber = snapshotPageNumber(snapshot);
  const rects = pageNumber ? snapshotRects(/** @type {TextSelectionSnapshot} */ (snapshot)) : [];
  if (rects.length === 0) {
    return null;
  }
  const opacity = appearance?.opacity;
  return {
    pageNumber,
    record: {
      id,
      type: "highlight",
      color: appearance?.color || TEXT_HIGHLIGHT_COLOR,
      opacity: typeof opacity === "number" && Number.isFinite(opacity) ? opacity : TEXT_HIGHLIGHT_OPACITY,
      rects,
      text: trimmedText(snapshot?.text),
    },
  };
}

/**
 * A comment record for a snapshot, or null when the snapshot names no page or no rectangle, or the
 * comment is empty once trimmed.
 * @param {Partial<TextSelectionSnapshot> | null | undefined} snapshot
 * @param {unknown} comment
 * @param {string} id
 * @param {string} createdAt ISO 8601, UTC
 * @returns {{ pageNumber: number, record: Annotation } | null}
 */
export function commentRecord(snapshot, comment, id, createdAt) {
  const pageNumber = snapshotPageNumber(snapshot);
  const rects = pageNumber ? snapshotRects(/** @type {TextSelectionSnapshot} */ (snapshot)) : [];
  const text = trimmedText(comment == null ? "" : String(comment));
  if (rects.length === 0 || !text) {
    return null;
  }
  return {
    pageNumber,
    record: {
      id,
      type: "comment",
      color: COMMENT_COLOR,
      opacity: 1,
      rects,
      text: trimmedText(snapshot?.text),
      comment: text,
      createdAt,
    },
  };
}
