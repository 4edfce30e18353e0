// Measurements of the continuous page view that need no DOM: page numbers, canvas sizes and the
// page that counts as current.

/**
 * A requested page number within a document.
 * @param {unknown} value requested page (any type: view states come from storage)
 * @param {number} pageCount pages in the document (1 or more)
 * @returns {number} 1 when the value is not a number or 0, otherwise the value limited to 1..pageCount
 */
export function clampPageNumber(value, pageCount) {
  const number = Number(value);
  if (Number.isNaN(number) || number === 0) {
    return 1;
  }
  return Math.min(pageCount, Math.max(1, Math.trunc(number)));
}

/**
 * The backing store of a page canvas. It follows the device pixel ratio through a render transform,
 * so the viewport, and every layer laid over the canvas, stays in CSS pixels.
 * @param {{ width: number, height: number }} viewport page size in CSS px
 * @param {number|undefined} devicePixelRatio the browser's ratio, if it has one
 * @returns {{ width: number, height: number, transform: number[]|null }}
 */
export function canvasBackingStore(viewport, devicePixelRatio) {
  const ratio = Math.max(1, devicePixelRatio || 1);
  return {
    width: Math.floor(viewport.width * ratio),
    height: Math.floor(viewport.height * ratio),
    transform: ratio === 1 ? null : [ratio, 0, 0, ratio, 0, 0],
  };
}

/**
 * The page that shows most within the document area.
 * @param {Iterable<{ pageNumber: number, top: number, bottom: number }>} pages page boxes in page order
 *   (client px, label included)
 * @param {number} areaTop client px
 * @param {number} areaBottom client px
 * @returns {number} the page with the greatest visible height, the lower number on a tie, 1 when none shows
 */
export function mostVisiblePage(pages, areaTop, areaBottom) {
  let best = 1;
  let bestHeight = 0;
  for (const { pageNumber, top, bottom } of pages) {
    const visible = Math.max(0, Math.min(bottom, areaBottom) - Math.max(top, areaTop));
    if (visible > bestHeight) {
      best = pageNumber;
      bestHeight = visible;
    }
  }
  return best;
}
