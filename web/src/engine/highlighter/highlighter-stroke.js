// Highlighter bands: their width and smoothing from the settings, when a stroke is worth keeping and
// where a band is found. Pure numbers and records; points are page-normalised.

import { clampSmoothing, isPoint, isPointList, pointSegmentDistance } from "../geometry.js";
import { hitsPolyline } from "../hit-test.js";

/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */
/** @typedef {import("../geometry.js").SmoothingProfile} SmoothingProfile */

/** Band width of a new stroke, CSS px, when the setting is 0 or unreadable. */
export const DEFAULT_HIGHLIGHTER_WIDTH = 18;
/** Smoothing of a new free band when the setting is 0 or unreadable: a free band is always smoothed. */
export const DEFAULT_HIGHLIGHTER_SMOOTHING = 0.68;
/** Thinnest band, CSS px, when drawn and when made: thinner would not read as a marker. */
const MIN_BAND_WIDTH = 8;
/** Thinnest band in the marked copy, points. */
const MIN_PDF_BAND_WIDTH = 5;
/** Width ratio read for a record that has none. */
const DEFAULT_WIDTH_RATIO = 0.02;
/** A free band keeps a point only past this distance from the last one. */
export const HIGHLIGHTER_MIN_STEP = 0.0015;
/** A straight band shorter than this is a click, not a mark. */
const MIN_LINE_BAND_LENGTH = 0.002;
/** Smallest reach around a band, so a thin band stays easy to erase. */
const MIN_BAND_TOLERANCE = 0.008;

/**
 * Stronger than the pen's: a marker's wobble shows more on a wide band.
 * @type {Readonly<SmoothingProfile>}
 */
export const HIGHLIGHTER_PROFILE = Object.freeze({ maxPasses: 5, baseSideWeight: 0.14, strengthSideWeight: 0.16 });

/**
 * @param {unknown} value
 * @param {number} fallback
 */
function numberOr(value, fallback) {
  const number = Number(value);
  return Number.isFinite(number) && number !== 0 ? number : fallback;
}

/**
 * The width ratio a new band stores: its width in CSS px, never under 8, over the page's CSS width.
 * @param {unknown} highlighterWidth the setting
 * @param {number} cssWidth
 */
export function bandWidthRatio(highlighterWidth, cssWidth) {
  return Math.max(MIN_BAND_WIDTH, numberOr(highlighterWidth, DEFAULT_HIGHLIGHTER_WIDTH)) / cssWidth;
}

/**
 * The smoothing strength of a free band: the value as a number held within 0..1, or the default for 0
 * or an unreadable value.
 * @param {unknown} smoothing
 */
export function bandSmoothing(smoothing) {
  return clampSmoothing(numberOr(smoothing, DEFAULT_HIGHLIGHTER_SMOOTHING));
}

/**
 * A record's width ratio, with the default for a missing, 0 or null value.
 * @param {{ widthRatio?: unknown }} record
 */
function widthRatioOf(record) {
  const ratio = record.widthRatio;
  return typeof ratio === "number" && Number.isFinite(ratio) && ratio !== 0 ? ratio : DEFAULT_WIDTH_RATIO;
}

/**
 * The drawn band width, CSS px, on a page shown `cssWidth` pixels wide.
 * @param {{ widthRatio?: unknown }} record
 * @param {number} cssWidth
 */
export function bandWidth(record, cssWidth) {
  return Math.max(MIN_BAND_WIDTH, widthRatioOf(record) * cssWidth);
}

/**
 * The band width in points in the marked copy, on a page `pageWidth` points wide.
 * @param {{ widthRatio?: unknown }} record
 * @param {number} pageWidth
 */
export function bandWidthInPoints(record, pageWidth) {
  return Math.max(MIN_PDF_BAND_WIDTH, widthRatioOf(record) * pageWidth);
}

/**
 * Whether a finished band is worth storing: a free band needs two points, a straight one some length.
 * @param {{ type: string, points?: unknown, start?: unknown, end?: unknown }} record
 */
export function isStorableBand(record) {
  if (record.type === "highlighterFree") {
    return isPointList(record.points, 2);
  }
  const { start, end } = record;
  return isPoint(start) && isPoint(end) && Math.hypot(end.x - start.x, end.y - start.y) > MIN_LINE_BAND_LENGTH;
}

/**
 * Whether a band lies at a page-normalised point: within half its width of its centre line.
 * @param {{ type: string, widthRatio?: unknown, points?: unknown, start?: unknown, end?: unknown }} record
 * @param {NormalizedPoint} point
 * @param {number} [extraTolerance] the eraser's radius
 */
export function hitsBand(record, point, extraTolerance = 0) {
  const tolerance = Math.max(MIN_BAND_TOLERANCE, widthRatioOf(record) / 2, extraTolerance);
  if (record.type === "highlighterLine") {
    return (
      isPoint(record.start) && isPoint(record.end) && pointSegmentDistance(point, record.start, record.end) <= tolerance
    );
  }
  return hitsPolyline(record, point, tolerance);
}
