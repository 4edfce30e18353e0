// Pure geometry shared by the annotation engine and the marked-copy writer.
//
// Unless a name says otherwise, coordinates are page-normalised: x and y run from 0 to 1 across the
// displayed page, origin at the top left, y growing downward.

/** @typedef {{ x: number, y: number }} NormalizedPoint */
/** @typedef {{ x: number, y: number, width: number, height: number }} HighlightRect */

/**
 * @typedef {Object} SmoothingProfile
 * @property {number} maxPasses whole number of at least 1
 * @property {number} baseSideWeight weight of each neighbour at strength 0
 * @property {number} strengthSideWeight extra neighbour weight per unit of strength
 */

/** @type {Readonly<SmoothingProfile>} */
export const DEFAULT_PROFILE = Object.freeze({ maxPasses: 4, baseSideWeight: 0.16, strengthSideWeight: 0.14 });

/** Vertical overlap, as a share of the smaller height, that puts two fragments on one text line. */
const LINE_OVERLAP_SHARE = 0.45;
/** Centre distance, as a share of the larger height, that still counts as the same text line. */
const LINE_CENTRE_SHARE = 0.35;
/** Horizontal gap, as a share of the line height, bridged when merging (about a word space). */
const WORD_GAP_SHARE = 0.75;
/** Decimal places kept for merged rectangles, so stored drafts stay short and stable. */
const RECT_DECIMALS = 7;

/**
 * Distance from a point to a segment; a zero-length segment measures to its start.
 * @param {NormalizedPoint} point
 * @param {NormalizedPoint} start
 * @param {NormalizedPoint} end
 * @returns {number}
 */
export function pointSegmentDistance(point, start, end) {
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  const lengthSquared = dx * dx + dy * dy;
  if (lengthSquared === 0) {
    return Math.hypot(point.x - start.x, point.y - start.y);
  }
  const along = ((point.x - start.x) * dx + (point.y - start.y) * dy) / lengthSquared;
  const t = Math.min(1, Math.max(0, along));
  return Math.hypot(point.x - (start.x + t * dx), point.y - (start.y + t * dy));
}

/**
 * A smoothing strength as it may be used: held within 0..1, and 0 for anything that is not a number.
 * Past 1 the neighbours outweigh the point itself and the average swings wider with every pass.
 * @param {unknown} strength
 * @returns {number}
 */
export function clampSmoothing(strength) {
  return typeof strength === "number" && strength > 0 ? Math.min(1, strength) : 0;
}

/**
 * Moving average with fixed ends. Returns a new list of the same length; the input is not changed.
 * @param {NormalizedPoint[]} points
 * @param {number} [strength] 0 leaves the points as they are; held within 0..1
 * @param {SmoothingProfile} [profile]
 * @returns {NormalizedPoint[]}
 */
export function smoothPolyline(points, strength = 0, profile = DEFAULT_PROFILE) {
  let current = points.map(({ x, y }) => ({ x, y }));
  strength = clampSmoothing(strength);
  if (current.length < 3 || strength === 0) {
    return current;
  }
  const { maxPasses, baseSideWeight, strengthSideWeight } = profile;
  const passes = Math.min(maxPasses, Math.max(1, Math.round(1 + strength * (maxPasses - 1))));
  const side = baseSideWeight + strength * strengthSideWeight;
  const centre = 1 - 2 * side;
  for (let pass = 0; pass < passes; pass++) {
    const next = new Array(current.length);
    next[0] = current[0];
    next[current.length - 1] = current[current.length - 1];
    for (let i = 1; i < current.length - 1; i++) {
      const before = current[i - 1];
      const point = current[i];
      const after = current[i + 1];
      next[i] = {
        x: side * before.x + centre * point.x + side * after.x,
        y: side * before.y + centre * point.y + side * after.y,
      };
    }
    current = next;
  }
  return current;
}

/**
 * Roughly the distance from a point to an unrotated ellipse's outline: 0 on it, infinite for a flat ellipse.
 * @param {NormalizedPoint} point
 * @param {NormalizedPoint} center
 * @param {number} radiusX
 * @param {number} radiusY
 * @returns {number}
 */
export function ellipseBoundaryDistance(point, center, radiusX, radiusY) {
  if (!(radiusX > 0) || !(radiusY > 0)) {
    return Number.POSITIVE_INFINITY;
  }
  const nx = (point.x - center.x) / radiusX;
  const ny = (point.y - center.y) / radiusY;
  return Math.abs(Math.sqrt(nx * nx + ny * ny) - 1) * Math.min(radiusX, radiusY);
}

/** @param {number} value */
function roundRectValue(value) {
  const factor = 10 ** RECT_DECIMALS;
  // Halves away from zero; "+ 0" turns -0 into 0.
  return (Math.sign(value) * Math.round(Math.abs(value) * factor)) / factor + 0;
}

/** @param {{ x: number, y: number }} a @param {{ x: number, y: number }} b */
function byTopThenLeft(a, b) {
  return a.y - b.y || a.x - b.x;
}

/**
 * Consolidates the fragments of a text selection into one rectangle per run of words on each visual
 * line, so that drawing them never piles up opacity. Returns new rectangles; the input is not changed.
 * @param {HighlightRect[]} rects
 * @returns {HighlightRect[]}
 */
export function normalizeHighlightRects(rects) {
  const usable = rects
    .filter(
      (r) =>
        typeof r === "object" &&
        r !== null &&
        [r.x, r.y, r.width, r.height].every(Number.isFinite) &&
        r.width > 0 &&
        r.height > 0,
    )
    .map(({ x, y, width, height }) => ({ x, y, width, height }));
  usable.sort((a, b) => a.y + a.height / 2 - (b.y + b.height / 2) || a.x - b.x);

  /** @type {{ rects: HighlightRect[], top: number, bottom: number }[]} */
  const lines = [];
  for (const rect of usable) {
    const top = rect.y;
    const bottom = rect.y + rect.height;
    const centre = top + rect.height / 2;
    const line = lines.find((candidate) => {
      const lineHeight = candidate.bottom - candidate.top;
      const overlap = Math.max(0, Math.min(bottom, candidate.bottom) - Math.max(top, candidate.top));
      const lineCentre = (candidate.top + candidate.bottom) / 2;
      return (
        overlap >= LINE_OVERLAP_SHARE * Math.min(rect.height, lineHeight) ||
        Math.abs(centre - lineCentre) <= LINE_CENTRE_SHARE * Math.max(rect.height, lineHeight)
      );
    });
    if (line) {
      line.rects.push(rect);
      line.top = Math.min(line.top, top);
      line.bottom = Math.max(line.bottom, bottom);
    } else {
      lines.push({ rects: [rect], top, bottom });
    }
  }

  /** @type {HighlightRect[]} */
  const merged = [];
  for (const line of lines) {
    const height = line.bottom - line.top;
    /** @type {HighlightRect | null} */
    let last = null;
    for (const rect of [...line.rects].sort((a, b) => a.x - b.x)) {
      if (!last || rect.x > last.x + last.width + WORD_GAP_SHARE * height) {
        last = { x: rect.x, y: line.top, width: rect.width, height };
        merged.push(last);
      } else {
        last.width = Math.max(last.x + last.width, rect.x + rect.width) - last.x;
      }
    }
  }
  return merged
    .map((r) => ({
      x: roundRectValue(r.x),
      y: roundRectValue(r.y),
      width: roundRectValue(r.width),
      height: roundRectValue(r.height),
    }))
    .sort(byTopThenLeft);
}

/**
 * The box of a two-point record, as fractions and scaled to a target size (CSS pixels or PDF points).
 * @param {{ start: NormalizedPoint, end: NormalizedPoint }} record
 * @param {number} width target width
 * @param {number} height target height
 */
export function rectFromAnnotation(record, width, height) {
  const { start, end } = record;
  const left = Math.min(start.x, end.x);
  const top = Math.min(start.y, end.y);
  const boxWidth = Math.abs(end.x - start.x);
  const boxHeight = Math.abs(end.y - start.y);
  return {
    left,
    top,
    width: boxWidth,
    height: boxHeight,
    x: left * width,
    y: top * height,
    pixelWidth: boxWidth * width,
    pixelHeight: boxHeight * height,
  };
}

/**
 * Whether a value is a point with finite coordinates (drafts may hold anything).
 * @param {unknown} value
 * @returns {value is NormalizedPoint}
 */
export function isPoint(value) {
  return (
    typeof value === "object" &&
    value !== null &&
    Number.isFinite(/** @type {any} */ (value).x) &&
    Number.isFinite(/** @type {any} */ (value).y)
  );
}

/**
 * Whether a value is a list of at least `minimum` finite points.
 * @param {unknown} value
 * @param {number} minimum
 * @returns {value is NormalizedPoint[]}
 */
export function isPointList(value, minimum) {
  return Array.isArray(value) && value.length >= minimum && value.every(isPoint);
}

/**
 * Room kept around a record in progress when only its region of the page is drawn again: its widest
 * stroke or band, an arrow head, a box outline and the canvas's smoothing, with a generous margin.
 */
const DRAWING_BOUNDS_MARGIN = 32;

/**
 * The region of the page, in CSS pixels, that a record in progress may paint: the box of every point
 * it holds (its points, ends and rectangles), grown by its width and a margin. Null when it holds no
 * point.
 * @param {{ points?: unknown, start?: unknown, end?: unknown, rects?: unknown, widthRatio?: unknown, thicknessRatio?: unknown }} record
 * @param {number} cssWidth
 * @param {number} cssHeight
 * @returns {{ x: number, y: number, width: number, height: number } | null}
 */
export function drawingBounds(record, cssWidth, cssHeight) {
  const points = [
    ...(Array.isArray(record.points) ? record.points : []),
    record.start,
    record.end,
    ...(Array.isArray(record.rects)
      ? record.rects.flatMap((r) => (r ? [r, { x: r.x + r.width, y: r.y + r.height }] : []))
      : []),
  ].filter(isPoint);
  if (points.length === 0) {
    return null;
  }
  const xs = points.map((point) => point.x * cssWidth);
  const ys = points.map((point) => point.y * cssHeight);
  const ratio = (value) => (typeof value === "number" && Number.isFinite(value) ? Math.abs(value) : 0);
  const grow = DRAWING_BOUNDS_MARGIN + Math.max(ratio(record.widthRatio), ratio(record.thicknessRatio)) * cssWidth;
  const left = Math.min(...xs) - grow;
  const top = Math.min(...ys) - grow;
  return { x: left, y: top, width: Math.max(...xs) + grow - left, height: Math.max(...ys) + grow - top };
}
