// Geometry that keeps a point of a page in place across a re-layout: the anchor taken under the
// pointer before a wheel zoom, and the scroll that brings a page point to a fixed spot of the area.
// Rectangles are client-space boxes ({ left, top, width, height }), as getBoundingClientRect gives.

/** Where scrollToPoint puts the point: this fraction of the document area's height below its top. */
const POINT_VIEW_FRACTION = 0.3;

/**
 * @typedef {Object} ZoomAnchor
 * @property {number} pageNumber the page under the pointer
 * @property {number} xRatio pointer position within the page box, 0..1 of its width
 * @property {number} yRatio pointer position within the page box, 0..1 of its height
 * @property {number} clientX pointer position, client px, clamped into the document area
 * @property {number} clientY
 */

/**
 * @param {number} value
 * @param {number} min
 * @param {number} max
 */
function clamp(value, min, max) {
  return Math.max(min, Math.min(max, value));
}

/**
 * @param {number} x client px
 * @param {number} y client px
 * @param {{ left: number, top: number, right: number, bottom: number }} rect
 * @returns {{ x: number, y: number }} the point moved into the rectangle
 */
export function clampPointToRect(x, y, rect) {
  return { x: clamp(x, rect.left, rect.right), y: clamp(y, rect.top, rect.bottom) };
}

/**
 * The point's position within a page box as fractions of its size.
 * @param {{ x: number, y: number }} point client px
 * @param {{ left: number, top: number, width: number, height: number }|null} shellRect the page box, or
 *   null when no page can serve as anchor
 * @returns {{ xRatio: number, yRatio: number }} each 0..1; the centre without a page box
 */
export function anchorRatios(point, shellRect) {
  if (!shellRect || shellRect.width <= 0 || shellRect.height <= 0) {
    return { xRatio: 0.5, yRatio: 0.5 };
  }
  return {
    xRatio: clamp((point.x - shellRect.left) / shellRect.width, 0, 1),
    yRatio: clamp((point.y - shellRect.top) / shellRect.height, 0, 1),
  };
}

/**
 * The scroll that brings the anchored page point back under the pointer.
 * @param {ZoomAnchor} anchor taken before the re-layout
 * @param {{ left: number, top: number, width: number, height: number }} shellRect the page box after it
 * @returns {{ left: number, top: number }} scroll offsets to add to the area's scroll position
 */
export function anchorScrollOffset(anchor, shellRect) {
  return {
    left: shellRect.left + shellRect.width * anchor.xRatio - anchor.clientX,
    top: shellRect.top + shellRect.height * anchor.yRatio - anchor.clientY,
  };
}

/**
 * The vertical scroll that brings a point of a page to 30 % of the area's height.
 * @param {{ top: number, height: number }} areaRect the document area, client px
 * @param {{ top: number, height: number }} shellRect the page box, client px
 * @param {unknown} normalizedY the point's height on the page, 0..1 (0 when not a number)
 * @returns {number} scroll offset to add to the area's scrollTop
 */
export function pointScrollOffset(areaRect, shellRect, normalizedY) {
  const y = Number(normalizedY);
  const fraction = Number.isNaN(y) ? 0 : clamp(y, 0, 1);
  return shellRect.top - areaRect.top + shellRect.height * fraction - areaRect.height * POINT_VIEW_FRACTION;
}
