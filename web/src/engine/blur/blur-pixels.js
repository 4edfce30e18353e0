// A Gaussian-like blur computed in script over RGBA pixels. Canvas filters are not applied everywhere
// (a web view may ignore them on canvases that are not shown), and a blur that silently draws the
// sharp content would reveal what the user meant to hide; this one gives the same result anywhere.
//
// Three box blurs in a row approximate a Gaussian of the given standard deviation. Each box blur runs
// along rows, then along columns, with a running sum, so the cost does not grow with the radius.
// Beyond the edges the image is mirrored: a region cut at the page's edge stays opaque, and its edge
// keeps the look of the content next to it instead of spreading its last row or column.

/** Box passes that approximate the Gaussian; three are visually indistinguishable from it. */
const BOX_PASSES = 3;
/** Smallest radius, in pixels of a shrunk image, that still hides the detail lost in shrinking. */
const SHRUNK_RADIUS = 3;

/**
 * Widths of the boxes whose successive blurs have the variance of a Gaussian with deviation sigma.
 * @param {number} sigma pixels
 * @param {number} [passes]
 * @returns {number[]} odd widths, at least 1
 */
export function gaussianBoxWidths(sigma, passes = BOX_PASSES) {
  if (!(sigma > 0)) {
    return new Array(passes).fill(1);
  }
  const ideal = Math.sqrt((12 * sigma * sigma) / passes + 1);
  let lower = Math.floor(ideal);
  if (lower % 2 === 0) {
    lower--;
  }
  const upper = lower + 2;
  const lowerCount = Math.round(
    (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4 * lower - 4),
  );
  return Array.from({ length: passes }, (_, i) => (i < lowerCount ? lower : upper));
}

/**
 * One box blur along one direction, from `source` into `target`.
 * @param {Uint8ClampedArray} source
 * @param {Uint8ClampedArray} target
 * @param {number} lines number of rows (horizontal pass) or columns (vertical pass)
 * @param {number} length pixels along each line
 * @param {number} lineStep index distance between the starts of two lines
 * @param {number} pixelStep index distance between neighbours along a line
 * @param {number} half half the box width, pixels
 */
function boxBlurLines(source, target, lines, length, lineStep, pixelStep, half) {
  const scale = 1 / (2 * half + 1);
  const last = length - 1;
  /** Index along a line, mirrored at both ends (held inside when the box is wider than the line). */
  const mirrored = (i) => Math.min(last, Math.max(0, i < 0 ? -i - 1 : i > last ? 2 * last + 1 - i : i));
  for (let line = 0; line < lines; line++) {
    const base = line * lineStep;
    // Running sums of the four channels over the box.
    let r = 0;
    let g = 0;
    let b = 0;
    let a = 0;
    for (let i = -half; i <= half; i++) {
      const at = base + mirrored(i) * pixelStep;
      r += source[at];
      g += source[at + 1];
      b += source[at + 2];
      a += source[at + 3];
    }
    for (let i = 0; i < length; i++) {
      const out = base + i * pixelStep;
      target[out] = r * scale;
      target[out + 1] = g * scale;
      target[out + 2] = b * scale;
      target[out + 3] = a * scale;
      const entering = i + half + 1;
      const leaving = i - half;
      // Inside the line the neighbours need no mirroring: the common case stays cheap.
      const add = base + (entering <= last ? entering : mirrored(entering)) * pixelStep;
      const drop = base + (leaving >= 0 ? leaving : mirrored(leaving)) * pixelStep;
      r += source[add] - source[drop];
      g += source[add + 1] - source[drop + 1];
      b += source[add + 2] - source[drop + 2];
      a += source[add + 3] - source[drop + 3];
    }
  }
}

/**
 * A blurred copy of RGBA pixels; the input is not changed.
 * @param {Uint8ClampedArray} data RGBA, row by row
 * @param {number} width pixels
 * @param {number} height pixels
 * @param {number} radius the Gaussian's standard deviation, pixels
 * @returns {Uint8ClampedArray}
 */
export function blurPixels(data, width, height, radius) {
  const current = new Uint8ClampedArray(data);
  if (width <= 0 || height <= 0 || !(radius > 0)) {
    return current;
  }
  const scratch = new Uint8ClampedArray(current.length);
  for (const boxWidth of gaussianBoxWidths(radius)) {
    const half = (boxWidth - 1) / 2;
    if (half === 0) {
      continue;
    }
    boxBlurLines(current, scratch, height, width, width * 4, 4, half);
    boxBlurLines(scratch, current, width, height, 4, width * 4, half);
  }
  return current;
}

/**
 * How much a region may be shrunk before a blur of `radius` pixels: so far that the blur still spans
 * a few pixels of the shrunk image, where the lost detail cannot show.
 * @param {number} radius pixels
 * @returns {number} whole number of at least 1
 */
export function shrinkFactorFor(radius) {
  return Math.max(1, Math.floor(radius / SHRUNK_RADIUS));
}
