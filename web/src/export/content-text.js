// Page content operators written straight as text. A marked page may carry tens of thousands of
// segments; building them as text keeps a large copy quick, where one object per operator and number
// would not. Every mark is enclosed in its own save and restore of the graphics state, so none leaks
// colour, width or opacity into the next. Coordinates and widths are PDF points.

/** Bezier handle length for a quarter ellipse, as a share of its radius. */
const KAPPA = (4 * (Math.SQRT2 - 1)) / 3;
/** Decimals kept: a ten-thousandth of a point is far below any device's resolution. */
const SCALE = 10_000;
/** Coordinates beyond this are held here: PDF numbers have no exponent form, and such a point is off
 * any page anyway. */
const LIMIT = 1_000_000;

/** Cosine and sine of the quarter turns, exactly. */
const QUARTER_TURNS = Object.freeze({ 0: [1, 0], 90: [0, 1], 180: [-1, 0], 270: [0, -1] });

/**
 * A number as a PDF real: at most four decimals, no exponent, no negative zero.
 * @param {number} value
 */
export function pdfNumber(value) {
  const held = Math.min(LIMIT, Math.max(-LIMIT, value));
  return String(Math.round(held * SCALE) / SCALE + 0);
}

/**
 * @typedef {Object} MarkPaint
 * @property {[number, number, number]} color red, green, blue, 0..1
 * @property {string} graphicsState resource name of the opacity and blend state, e.g. "/GS-1"
 */

export class ContentText {
  /** @type {string[]} */
  #parts = [];

  /** @param {number[]} values */
  #numbers(values) {
    return values.map(pdfNumber).join(" ");
  }

  /**
   * @param {string} graphicsState
   * @param {string} colourOperators
   * @param {string} body
   */
  #mark(graphicsState, colourOperators, body) {
    this.#parts.push(`q ${graphicsState} gs ${colourOperators} ${body} Q`);
  }

  /**
   * A straight line; no cap is set, so its ends are square at its end points.
   * @param {{ x: number, y: number }} start
   * @param {{ x: number, y: number }} end
   * @param {number} width
   * @param {MarkPaint} paint
   */
  line(start, end, width, { color, graphicsState }) {
    this.#mark(
      graphicsState,
      `${this.#numbers(color)} RG ${pdfNumber(width)} w`,
      `${this.#numbers([start.x, start.y])} m ${this.#numbers([end.x, end.y])} l S`,
    );
  }

  /**
   * A rectangle, filled when no outline width is given, else outlined only.
   * @param {{ x: number, y: number, width: number, height: number }} box lower-left corner and size
   * @param {MarkPaint & { outlineWidth?: number }} paint
   */
  rectangle({ x, y, width, height }, { color, graphicsState, outlineWidth }) {
    const path = `${this.#numbers([x, y, width, height])} re`;
    this.#paintPath(path, color, graphicsState, outlineWidth);
  }

  /**
   * An ellipse of four Bezier quarters, filled when no outline width is given, else outlined only.
   * @param {{ x: number, y: number }} centre
   * @param {number} radiusX
   * @param {number} radiusY
   * @param {MarkPaint & { outlineWidth?: number }} paint
   */
  ellipse(centre, radiusX, radiusY, { color, graphicsState, outlineWidth }) {
    const { x, y } = centre;
    const ox = radiusX * KAPPA;
    const oy = radiusY * KAPPA;
    const left = x - radiusX;
    const right = x + radiusX;
    const bottom = y - radiusY;
    const top = y + radiusY;
    const curve = (...values) => `${this.#numbers(values)} c`;
    const path = [
      `${this.#numbers([left, y])} m`,
      curve(left, y - oy, x - ox, bottom, x, bottom),
      curve(x + ox, bottom, right, y - oy, right, y),
      curve(right, y + oy, x + ox, top, x, top),
      curve(x - ox, top, left, y + oy, left, y),
      "h",
    ].join(" ");
    this.#paintPath(path, color, graphicsState, outlineWidth);
  }

  /**
   * @param {string} path
   * @param {[number, number, number]} color
   * @param {string} graphicsState
   * @param {number | undefined} outlineWidth
   */
  #paintPath(path, color, graphicsState, outlineWidth) {
    if (outlineWidth === undefined) {
      this.#mark(graphicsState, `${this.#numbers(color)} rg`, `${path} f`);
    } else {
      this.#mark(graphicsState, `${this.#numbers(color)} RG ${pdfNumber(outlineWidth)} w`, `${path} S`);
    }
  }

  /**
   * An image placed with its lower-left corner at `corner`, turned counter-clockwise by `turn`.
   * @param {string} name resource name of the image, e.g. "/Image-1"
   * @param {{ x: number, y: number }} corner
   * @param {number} width
   * @param {number} height
   * @param {0 | 90 | 180 | 270} turn
   */
  image(name, corner, width, height, turn) {
    const [cos, sin] = QUARTER_TURNS[turn];
    const matrix = this.#numbers([width * cos, width * sin, -height * sin, height * cos, corner.x, corner.y]);
    this.#parts.push(`q ${matrix} cm ${name} Do Q`);
  }

  /** Whether nothing has been written. */
  get isEmpty() {
    return this.#parts.length === 0;
  }

  /** The operators written so far, one mark per line. */
  toString() {
    return this.#parts.join("\n");
  }
}
