// The boxes of a page of the marked copy. The viewer's PDF library shows a page whose media box it
// cannot use (missing, not four numbers, or enclosing no area) at a fallback size of its own, and ignores
// a crop box that it cannot use or that leaves nothing of the media box. Other readers fall back
// otherwise: to a parent node's box, to A4, to a page of no size, or they keep the crop box. The copy's
// page is given the box the viewer showed it in, in place of those boxes only, so that every reader shows
// the page, and the marks placed on it, as the user saw them. Sound boxes are never rewritten.
import { PDFArray, PDFDict, PDFName, PDFNumber } from "pdf-lib";

/** @typedef {[number, number, number, number]} Rect `[x0, y0, x1, y1]`, points, x0 < x1 and y0 < y1 */

const MEDIA_BOX = PDFName.of("MediaBox");
const CROP_BOX = PDFName.of("CropBox");
const PARENT = PDFName.of("Parent");
/** Coordinates closer than this, in points, are the same: a box read back from a file is not rounded. */
const SAME_POINT = 1e-6;

/**
 * A page's box as the viewer's library reads it: the entry nearest the page (on the page, or else on the
 * nearest page-tree node above it that has the entry, whatever that entry holds), with its corners in
 * order. Null when that entry is not four numbers or encloses no area, undefined when no node has it.
 * @param {PDFDict} page the page's dictionary
 * @param {PDFName} name
 * @returns {Rect | null | undefined}
 */
export function pageBox(page, name) {
  const { context } = page;
  const visited = new Set();
  for (let node = page; node instanceof PDFDict && !visited.has(node);) {
    visited.add(node);
    // A null entry counts as an entry, as for the viewer's library.
    const entry = node.get(name, true);
    if (entry !== undefined) {
      const array = context.lookup(entry);
      if (!(array instanceof PDFArray) || array.size() !== 4) {
        return null;
      }
      const numbers = array.asArray().map((item) => context.lookup(item));
      if (!numbers.every((item) => item instanceof PDFNumber)) {
        return null;
      }
      const [x0, y0, x1, y1] = numbers.map((item) => /** @type {PDFNumber} */ (item).asNumber());
      /** @type {Rect} */
      const box = [Math.min(x0, x1), Math.min(y0, y1), Math.max(x0, x1), Math.max(y0, y1)];
      return hasArea(box) ? box : null;
    }
    node = context.lookup(node.get(PARENT));
  }
  return undefined;
}

/** @param {readonly number[]} box */
function hasArea([x0, y0, x1, y1]) {
  return x1 - x0 > 0 && y1 - y0 > 0;
}

/**
 * The part two boxes share, or null when it has no area.
 * @param {Rect} a
 * @param {Rect} b
 * @returns {Rect | null}
 */
function intersection(a, b) {
  /** @type {Rect} */
  const box = [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.min(a[3], b[3])];
  return hasArea(box) ? box : null;
}

/**
 * @param {readonly number[] | null} a
 * @param {readonly number[]} b
 */
function sameBox(a, b) {
  return a !== null && a.every((value, index) => Math.abs(value - b[index]) <= SAME_POINT);
}

/**
 * Whether the viewer's library showed the page in a box other than the file's own: its media box is
 * missing or unusable, or its crop box is unusable or leaves nothing of the media box.
 * @param {PDFDict} page the page's dictionary
 */
export function hasUnusableBox(page) {
  const media = pageBox(page, MEDIA_BOX);
  if (!media) {
    return true;
  }
  const crop = pageBox(page, CROP_BOX);
  return crop === null || (crop !== undefined && intersection(crop, media) === null);
}

/**
 * Writes the box the viewer showed the page in (the library's fallback box, on a page without a usable
 * crop box) over the page's media box when that is missing or unusable, and over its crop box when that
 * would show the page otherwise: unusable, leaving nothing of the media box, or not the part shown.
 * A page whose boxes the viewer used keeps them as they are.
 * @param {PDFDict} page the page's dictionary
 * @param {readonly number[]} view the box shown, `[x0, y0, x1, y1]` in points, with an area
 */
export function writeShownBox(page, view) {
  const [x0, y0, x1, y1] = view;
  /** @type {Rect} */
  const shown = [Math.min(x0, x1), Math.min(y0, y1), Math.max(x0, x1), Math.max(y0, y1)];
  if (!shown.every(Number.isFinite) || !hasArea(shown)) {
    throw new Error(`page box [${view}] cannot be written`);
  }
  const { context } = page;
  let media = pageBox(page, MEDIA_BOX);
  if (!media) {
    page.set(MEDIA_BOX, context.obj(shown));
    media = shown;
  }
  const crop = pageBox(page, CROP_BOX);
  if (crop !== undefined && !sameBox(crop && intersection(crop, media), shown)) {
    page.set(CROP_BOX, context.obj(shown));
  }
}
