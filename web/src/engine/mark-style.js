// Measures and colours of drawn marks: pure numbers, so the canvas code stays a thin layer over them.
// Values in CSS pixels unless a name says otherwise.

/** Stroke width ratio used when a record has none (about 1.8 px on a page shown 600 px wide). */
export const DEFAULT_THICKNESS_RATIO = 0.003;
/** Thinnest stroke drawn, so a mark never vanishes at a small zoom. */
const MIN_LINE_WIDTH = 1;

/** Colour of comments: their underline default and their marker. */
export const COMMENT_COLOR = "#f59e0b";
/** Underline alpha of a comment, whatever the record's opacity. */
export const COMMENT_UNDERLINE_ALPHA = 0.72;
/** Underline width as a share of the page width, and its floor. */
const COMMENT_UNDERLINE_SHARE = 0.0018;
const COMMENT_UNDERLINE_MIN = 2;
/** Marker radius; its centre is held this far inside the page's top and right edges. */
export const COMMENT_MARKER_RADIUS = 8;
const COMMENT_MARKER_INSET = 9;

/** Arrow head legs: spread either side of the shaft, length bounds and factor of the line width. */
export const ARROW_SPREAD = Math.PI / 7;
const ARROW_LENGTH = Object.freeze({ min: 9, max: 24, factor: 4.5 });

/** Dashes of a dashed line: floor and factor of the line width for dash and gap. */
const DASH = Object.freeze({ min: 5, factor: 3.5, gapMin: 4, gapFactor: 2.2 });

/** Colour of a record whose own colour is missing or unreadable (the engine's default colour). */
const FALLBACK_COLOR = "#ffd84d";
const HEX_COLOR = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i;

/**
 * A record's stroke width ratio, with the default for a missing, 0 or null value.
 * @param {{ thicknessRatio?: unknown }} record
 * @returns {number}
 */
export function thicknessRatioOf(record) {
  const ratio = record.thicknessRatio;
  return typeof ratio === "number" && Number.isFinite(ratio) && ratio !== 0 ? ratio : DEFAULT_THICKNESS_RATIO;
}

/**
 * Line width of a base-type record on a page shown `cssWidth` pixels wide.
 * @param {{ thicknessRatio?: unknown }} record
 * @param {number} cssWidth
 */
export function lineWidthFor(record, cssWidth) {
  return Math.max(MIN_LINE_WIDTH, thicknessRatioOf(record) * cssWidth);
}

/**
 * The red, green and blue (0..255) of a colour written as "#rrggbb" or "#rgb" (each digit doubled; the
 * "#" may be left out); null for anything else, such as "#rrggbbaa", which must not be read as one
 * number whose low digits make another colour.
 * @param {unknown} color
 * @returns {[number, number, number] | null}
 */
export function colorChannels(color) {
  const match = typeof color === "string" ? HEX_COLOR.exec(color.trim()) : null;
  if (!match) {
    return null;
  }
  let hex = match[1];
  if (hex.length === 3) {
    hex = [...hex].map((digit) => digit + digit).join("");
  }
  const value = Number.parseInt(hex, 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

/**
 * Canvas colour of a record's colour (#rrggbb or #rgb) and opacity. A colour that cannot be read falls
 * back to the default colour and an opacity that is not a number to 1, so such a record stays visible.
 * @param {unknown} color
 * @param {unknown} opacity
 * @returns {string}
 */
export function rgba(color, opacity) {
  const [red, green, blue] = colorChannels(color) ?? colorChannels(FALLBACK_COLOR);
  const alpha = typeof opacity === "number" && Number.isFinite(opacity) ? opacity : 1;
  return `rgba(${red}, ${green}, ${blue}, ${alpha})`;
}

/** Length of each arrow head leg for a line of width `lineWidth`. @param {number} lineWidth */
export function arrowHeadLength(lineWidth) {
  return Math.max(ARROW_LENGTH.min, Math.min(ARROW_LENGTH.max, ARROW_LENGTH.factor * lineWidth));
}

/** Dash and gap of a dashed line of width `lineWidth`. @param {number} lineWidth @returns {[number, number]} */
export function dashPattern(lineWidth) {
  return [Math.max(DASH.min, DASH.factor * lineWidth), Math.max(DASH.gapMin, DASH.gapFactor * lineWidth)];
}

/** Comment underline width on a page shown `cssWidth` pixels wide. @param {number} cssWidth */
export function commentUnderlineWidth(cssWidth) {
  return Math.max(COMMENT_UNDERLINE_MIN, COMMENT_UNDERLINE_SHARE * cssWidth);
}

/**
 * Centre of a comment's marker: the top-right corner of its last rectangle, held inside the page.
 * @param {import("./geometry.js").HighlightRect} lastRect page-normalised
 * @param {number} cssWidth
 * @param {number} cssHeight
 */
export function commentMarkerCenter(lastRect, cssWidth, cssHeight) {
  return {
    x: Math.min(cssWidth - COMMENT_MARKER_INSET, (lastRect.x + lastRect.width) * cssWidth),
    y: Math.max(COMMENT_MARKER_INSET, lastRect.y * cssHeight),
  };
}
