// Where page-normalised positions (0..1 of the page as shown, origin top left, y down) fall in a PDF
// page's own coordinates (points, origin bottom left, y up). The page as shown is its visible box (the
// CropBox within the MediaBox) turned by its /Rotate, both as the viewer read them, so marks on turned,
// cropped or oddly boxed pages land where the user drew them.

/** @typedef {{ x: number, y: number }} PdfPoint */
/** @typedef {{ x: number, y: number, width: number, height: number }} Box */
/**
 * A page as the viewer shows it.
 * @typedef {Object} ShownPage
 * @property {readonly number[]} view its visible box, `[x0, y0, x1, y1]` in points
 * @property {number} rotation its /Rotate, clockwise degrees
 */

/**
 * @typedef {Object} PageFrame
 * @property {number} width the page's width as shown, points
 * @property {number} height the page's height as shown, points
 * @property {0 | 90 | 180 | 270} rotation clockwise quarter turns of the page as shown, in degrees
 * @property {(point: { x: number, y: number }) => PdfPoint} toPdf a page-normalised point on the page
 * @property {(box: Box) => Box} boxToPdf a page-normalised box (top-left corner and size) as the
 *   lower-left corner and size of the same box on the page
 */

/**
 * The /Rotate of a page as the viewer reads it: a multiple of 90 within 0..270, anything else 0.
 * @param {number} angle
 * @returns {0 | 90 | 180 | 270}
 */
export function normalizedRotation(angle) {
  if (!Number.isFinite(angle) || angle % 90 !== 0) {
    return 0;
  }
  return /** @type {0 | 90 | 180 | 270} */ (((angle % 360) + 360) % 360);
}

/**
 * The frame of a page's visible box turned by `rotation`.
 * @param {Box} box the visible box, points
 * @param {number} rotation the page's /Rotate
 * @returns {PageFrame}
 */
export function pageFrameOf(box, rotation) {
  const turn = normalizedRotation(rotation);
  const { x: bx, y: by, width: bw, height: bh } = box;
  /** @type {(u: number, v: number) => PdfPoint} */
  const map = {
    0: (u, v) => ({ x: bx + u * bw, y: by + (1 - v) * bh }),
    90: (u, v) => ({ x: bx + v * bw, y: by + u * bh }),
    180: (u, v) => ({ x: bx + (1 - u) * bw, y: by + v * bh }),
    270: (u, v) => ({ x: bx + (1 - v) * bw, y: by + (1 - u) * bh }),
  }[turn];
  const sideways = turn === 90 || turn === 270;
  return {
    width: sideways ? bh : bw,
    height: sideways ? bw : bh,
    rotation: turn,
    toPdf: (point) => map(point.x, point.y),
    boxToPdf: ({ x, y, width, height }) => {
      const a = map(x, y);
      const b = map(x + width, y + height);
      return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
    },
  };
}

/**
 * The frame of a page as the viewer shows it: its visible box as the PDF library of the viewer reads it
 * (`[x0, y0, x1, y1]`, points; the library's own fallback for a missing or empty box included) and its
 * rotation. A box without an area cannot hold a mark where the user saw it: it is refused.
 * @param {ShownPage} shown
 * @returns {PageFrame}
 */
export function shownPageFrame({ view, rotation }) {
  const [x0, y0, x1, y1] = view ?? [];
  const box = { x: Math.min(x0, x1), y: Math.min(y0, y1), width: Math.abs(x1 - x0), height: Math.abs(y1 - y0) };
  if (!Object.values(box).every(Number.isFinite) || box.width <= 0 || box.height <= 0) {
    throw new Error(`page box [${view}] cannot be mapped`);
  }
  return pageFrameOf(box, rotation);
}
