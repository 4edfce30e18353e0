// What the viewer is built on and what it tells its owner: the elements it is given and the callbacks it
// calls, with their payloads. Types only.

/**
 * @typedef {Object} ViewerElements
 * @property {HTMLElement} pagesContainer holds the page articles
 * @property {HTMLElement} viewerArea the scrolling document area
 */

/**
 * @typedef {Object} PagePreparedEvent
 * @property {number} pageNumber
 * @property {HTMLCanvasElement} canvas the annotation canvas
 * @property {HTMLCanvasElement} highlightCanvas
 * @property {HTMLElement} textLayer
 * @property {number} width viewport width, CSS px
 * @property {number} height viewport height, CSS px
 */

/**
 * @typedef {Object} PageChangeEvent
 * @property {number} pageNumber
 * @property {number} pageCount
 * @property {number} scale
 */

/**
 * @typedef {Object} ViewerCallbacks
 * @property {() => void} [onPagesCleared] all page views were discarded
 * @property {(event: PagePreparedEvent) => void} [onPagePrepared] a page view is about to render first
 * @property {(event: PageChangeEvent) => void} [onLayoutReady] a layout has completed
 * @property {(event: PageChangeEvent) => void} [onPageChanged] the current page changed or was confirmed
 * @property {(event: { pageNumber: number }) => void} [onPageRendered] a page's render has completed
 * @property {(event: { pageNumber: number }) => void} [onPageReleased] a far-away page gave its canvases
 *   back; it is prepared again before it renders again
 * @property {(text: string) => void} [onMessage] a notice for the user
 */

export {};
