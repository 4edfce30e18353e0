// Blur boxes: their stored strength, the radius they are drawn with, when a drag is worth keeping,
// where they are found, and which part of the page image a box blurs. Pure numbers and records.
//
// Points are page-normalised (0..1 across the displayed page); boxes in CSS pixels say so.

import { isPoint } from "../geometry.js";

/** @typedef {import("../geometry.js").NormalizedPoint} NormalizedPoint */

export const BLUR_TOOL = "blur";
/** Strength of a new box when the setting is 0 or unreadable. */
export const DEFAULT_BLUR_INTENSITY = 14;
/** Drawn radius bounds, CSS px: weaker hides nothing, stronger only costs time. */
const MIN_BLUR_RADIUS = 3;
const MAX_BLUR_RADIUS = 30;
/** A box drag must be longer than this (twice the other box tools') to be kept: blur hides content. */
export const MIN_BLUR_DRAG = 0.004;
/** Smallest reach around a box, so a thin box stays easy to erase. */
const MIN_BLUR_TOLERANCE = 0.006;
/** The page image is read this many radii beyond the box, so its edges blur like its middle. */
const SOURCE_PAD_PER_RADIUS = 2.5;

/**
 * The strength a new box stores: the setting as a number, unclamped; 0 or an unreadable value gives
 * the default.
 * @param {unknown} setting
 * @returns {number}
 */
export function blurIntensitySetting(setting) {
  const value = Number(setting);
  return Number.isFinite(value) && value !== 0 ? value : DEFAULT_BLUR_INTENSITY;
}

/**
 * The radius, in CSS px, that a box of this stored strength is drawn with.
 * @param {unknown} intensity
 * @returns {number}
 */
export function blurRadius(intensity) {
  return Math.min(MAX_BLUR_RADIUS, Math.max(MIN_BLUR_RADIUS, blurIntensitySetting(intensity)));
}

/**
 * Whether a finished blur drag is long enough to keep.
 * @param {{ start?: unknown, end?: unknown }} record
 */
export function isStorableBlur(record) {
  const { start, end } = record;
  return isPoint(start) && isPoint(end) && Math.hypot(end.x - start.x, end.y - start.y) > MIN_BLUR_DRAG;
}

/**
 * Whether a page-normalised point lies in a blur box grown by the tolerance, edges included.
 * @param {{ start?: unknown, end?: unknown }} record
 * @param {NormalizedPoint} point
 * @param {number} [extraTolerance] the eraser's radius
 */
export function hitsBlurBox(record, point, extraTolerance = 0) {
  const { start, end } = record;
  if (!isPoint(start) || !isPoint(end)) {
    return false;
  }
  const tolerance = Math.max(MIN_BLUR_TOLERANCE, extraTolerance);
  return (
    point.x >= Math.min(start.x, end.x) - tolerance &&
    point.x <= Math.max(start.x, end.x) + tolerance &&
    point.y >= Math.min(start.y, end.y) - tolerance &&
    point.y <= Math.max(start.y, end.y) + tolerance
  );
}

/**
 * @typedef {Object} SourceRegion
 * @property {number} left page canvas pixels
 * @property {number} top
 * @property {number} width at least 1
 * @property {number} height at least 1
 */

/**
 * The part of the page canvas that a box blurs: the box grown by 2.5 radii on every side, cut at the
 * canvas's edges, so that only page pixels are read.
 * @param {{ x: number, y: number, pixelWidth: number, pixelHeight: number }} box CSS px
 * @param {number} radius CSS px
 * @param {{ width: number, height: number, ratioX: number, ratioY: number }} canvas the page canvas's
 *   pixel size and its pixels per CSS pixel in each direction
 * @returns {SourceRegion}
 */
export function blurSourceRegion(box, radius, canvas) {
  const pad = SOURCE_PAD_PER_RADIUS * radius;
  const left = Math.max(0, (box.x - pad) * canvas.ratioX);
  const top = Math.max(0, (box.y - pad) * canvas.ratioY);
  const right = Math.min(canvas.width, (box.x + box.pixelWidth + pad) * canvas.ratioX);
  const bottom = Math.min(canvas.height, (box.y + box.pixelHeight + pad) * canvas.ratioY);
  return { left, top, width: Math.max(1, right - left), height: Math.max(1, bottom - top) };
}
