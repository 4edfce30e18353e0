// Zoom rules of the page view: the range, button steps, fit to width and the Ctrl+wheel step.

/** Smallest viewport scale the viewer shows. */
export const MIN_PDF_ZOOM = 0.4;
/** Largest viewport scale the viewer shows. */
export const MAX_PDF_ZOOM = 3.5;
/** Scale of a viewer that has not been zoomed yet. */
export const DEFAULT_PDF_ZOOM = 1.2;

/** One press of a zoom button. */
const ZOOM_BUTTON_STEP = 0.2;
/** Room left beside a fitted page for the page margins and the scroll bar, in CSS px. */
const FIT_WIDTH_GUTTER = 92;
/** A narrow window still fits pages to at least this width, in CSS px. */
const FIT_WIDTH_MIN_AREA = 320;
/** Zoom factor of one wheel notch. */
const WHEEL_ZOOM_FACTOR = 1.12;
/** Wheel delta of one notch on a common mouse. */
const WHEEL_DELTA_PER_STEP = 100;
/** A burst counts as at least a quarter notch (fine touchpad deltas still zoom) and at most three. */
const WHEEL_MIN_STEPS = 0.25;
const WHEEL_MAX_STEPS = 3;

/**
 * @param {number} value
 * @param {number} places
 */
function roundTo(value, places) {
  const factor = 10 ** places;
  return Math.round(value * factor) / factor;
}

/**
 * @param {number} scale
 * @returns {number} the scale limited to the zoom range
 */
export function clampPdfZoom(scale) {
  return Math.max(MIN_PDF_ZOOM, Math.min(MAX_PDF_ZOOM, scale));
}

/**
 * The scale after one zoom button press.
 * @param {number} scale current scale
 * @param {1|-1} direction +1 zooms in, -1 zooms out
 */
export function steppedZoom(scale, direction) {
  return clampPdfZoom(roundTo(scale + direction * ZOOM_BUTTON_STEP, 2));
}

/**
 * The scale at which a page fills the document area's width.
 * @param {number} areaWidth inner width of the document area, CSS px
 * @param {number} pageWidth the page's width at scale 1 (PDF points)
 */
export function fitWidthScale(areaWidth, pageWidth) {
  return clampPdfZoom(Math.max(FIT_WIDTH_MIN_AREA, areaWidth - FIT_WIDTH_GUTTER) / pageWidth);
}

/**
 * The scale after a burst of Ctrl+wheel input.
 * @param {number} currentScale
 * @param {number} deltaY summed vertical wheel delta of the burst; negative zooms in
 */
export function nextWheelZoom(currentScale, deltaY) {
  if (!Number.isFinite(currentScale)) {
    return clampPdfZoom(DEFAULT_PDF_ZOOM);
  }
  if (!Number.isFinite(deltaY) || deltaY === 0) {
    return clampPdfZoom(currentScale);
  }
  const direction = deltaY < 0 ? 1 : -1;
  const steps = Math.min(WHEEL_MAX_STEPS, Math.max(WHEEL_MIN_STEPS, Math.abs(deltaY) / WHEEL_DELTA_PER_STEP));
  return roundTo(clampPdfZoom(currentScale * WHEEL_ZOOM_FACTOR ** (direction * steps)), 3);
}
