// Where page-normalised positions (0..1 of the page as shown, origin top left, y down) fall in a PDF
// page's own coordinates (points, origin bottom left, y up). The page as shown is its visible box (the
// CropBox within the MediaBox) turned by its /Rotate, as the viewer lays it out, so marks on turned or
// cropped pages land where the user drew them.

/** @typedef {{ x: number, y: number }} PdfPoint */
/** @typedef {{ x: number, y: number, width: number, height: number }} Box */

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
 * A box with its corners in either order, as one with a positive width and height.
 * @param {Box} box
 * @returns {Box}
 */
function normalBox({ x, y, width, height }) {
  return { x: Math.min(x, x + width), y: Math.min(y, y + height), width: Math.abs(width), height: Math.abs(height) };
}

/**
 * The visible box: the crop box cut to the media box, or the media box when they do not meet.
 * @param {Box} mediaBox
 * @param {Box} cropBox
 * @returns {Box}
 */
export function visibleBox(mediaBox, cropBox) {
  mediaBox = normalBox(mediaBox);
  cropBox = normalBox(cropBox);
  const left = Math.max(mediaBox.x, cropBox.x);
  const bottom = Math.max(mediaBox.y, cropBox.y);
  const right = Math.min(mediaBox.x + mediaBox.width, cropBox.x + cropBox.width);
  const top = Math.min(mediaBox.y + mediaBox.height, cropBox.y + cropBox.height);
  if (right <= left || top <= bottom) {
    return mediaBox;
  }
  return { x: left, y: bottom, width: right - left, height: top - bottom };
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
 * The frame of a pdf-lib page.
 * @param {import("pdf-lib").PDFPage} page
 * @returns {PageFrame}
 */
export function pageFrame(page) {
  return pageFrameOf(visibleBox(page.getMediaBox(), page.getCropBox()), page.getRotation().angle);
}
