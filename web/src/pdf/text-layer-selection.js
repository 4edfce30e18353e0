// Makes a page's text layer select and copy as words and lines. PDF.js places each text fragment as
// its own absolutely positioned span, so a selection across fragments would read as one run of glyphs:
// the separators that the fragments lack are appended to their spans once, when the layer is built,
// and a copy handler cleans the copied text.

/**
 * One fragment's span, measured before any separator is added.
 * @typedef {Object} TextFragmentMetrics
 * @property {string} text
 * @property {number} left CSS px
 * @property {number} right CSS px
 * @property {number} centerY CSS px, the vertical middle of the span's box
 * @property {number} fontSize CSS px
 */

/** The characters that already separate two fragments. */
const WHITE_SPACE = "\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff";
/** Two fragments sit on one line while their centres differ by at most this share of the font size… */
const SAME_LINE_SHARE = 0.4;
/** …or by this many pixels, for very small text. */
const SAME_LINE_MIN_PX = 2;
/** A horizontal gap of this share of the font size reads as a space between words… */
const WORD_GAP_SHARE = 0.12;
/** …and never less than one pixel, so kerning gaps of tiny text do not split words. */
const WORD_GAP_MIN_PX = 1;

/** @type {WeakMap<HTMLElement, AbortController>} the copy handler of each enhanced layer */
const copyHandlers = new WeakMap();

/** @param {string} character */
const isWhiteSpace = (character) => character !== "" && WHITE_SPACE.includes(character);

/**
 * The separator between two fragments that follow each other in a text layer.
 * @param {TextFragmentMetrics} current
 * @param {TextFragmentMetrics} next
 * @returns {"" | " " | "\n"}
 */
export function inferTextSeparator(current, next) {
  if (isWhiteSpace(current.text.slice(-1)) || isWhiteSpace(next.text.slice(0, 1))) {
    return "";
  }
  const reference = Math.max(1, current.fontSize, next.fontSize);
  const sameLine = Math.abs(current.centerY - next.centerY) <= Math.max(SAME_LINE_MIN_PX, reference * SAME_LINE_SHARE);
  if (!sameLine) {
    return "\n";
  }
  const gap = next.left - current.right;
  return gap >= Math.max(WORD_GAP_MIN_PX, reference * WORD_GAP_SHARE) ? " " : "";
}

/**
 * Copied text without NUL characters, composed to NFC (PDF text often carries decomposed accents).
 * @param {string} text
 * @returns {string}
 */
export function cleanCopiedText(text) {
  return text.replaceAll("\u0000", "").normalize("NFC");
}

/**
 * The spans a selection reads, in document order, without marked-content wrappers, image
 * descriptions and empty spans; each with whether a line break element of PDF.js stands before it,
 * after the previous such span.
 * @param {HTMLElement} layer
 * @returns {{ span: HTMLElement, breakBefore: boolean }[]}
 */
function selectableSpans(layer) {
  const spans = [];
  let breakBefore = false;
  for (const element of layer.querySelectorAll("span, br")) {
    if (element.tagName === "BR") {
      breakBefore = true;
      continue;
    }
    const span = /** @type {HTMLElement} */ (element);
    if (span.classList.contains("markedContent") || span.getAttribute("role") === "img" || span.textContent === "") {
      continue;
    }
    spans.push({ span, breakBefore });
    breakBefore = false;
  }
  return spans;
}

/**
 * @param {HTMLElement} span
 * @returns {TextFragmentMetrics}
 */
function measureFragment(span) {
  const box = span.getBoundingClientRect();
  const fontSize = Number.parseFloat(getComputedStyle(span).fontSize);
  return {
    text: span.textContent ?? "",
    left: box.left,
    right: box.right,
    centerY: box.top + box.height / 2,
    fontSize: Number.isFinite(fontSize) && fontSize !== 0 ? fontSize : box.height,
  };
}

/**
 * Appends the missing separators to the layer's spans and installs its copy handler. Every span is
 * measured before the first one changes, so the layout is read once.
 * @param {HTMLElement} layer
 */
export function enhanceTextLayerSelection(layer) {
  const spans = selectableSpans(layer);
  const metrics = spans.map(({ span }) => measureFragment(span));
  for (let index = 0; index < spans.length - 1; index++) {
    // A line break that PDF.js placed between the two already separates them; another would double it.
    if (spans[index + 1].breakBefore) {
      continue;
    }
    const separator = inferTextSeparator(metrics[index], metrics[index + 1]);
    if (separator) {
      spans[index].span.append(separator);
    }
  }
  // A page rendered again keeps its layer element: one handler per layer.
  copyHandlers.get(layer)?.abort();
  const handler = new AbortController();
  copyHandlers.set(layer, handler);
  layer.addEventListener("copy", (event) => copyLayerSelection(layer, event), { signal: handler.signal });
}

/**
 * @param {HTMLElement} layer
 * @param {ClipboardEvent} event
 */
function copyLayerSelection(layer, event) {
  const selection = globalThis.getSelection?.();
  if (!selection || selection.isCollapsed || !selection.anchorNode || !layer.contains(selection.anchorNode)) {
    return;
  }
  event.clipboardData?.setData("text/plain", cleanCopiedText(selection.toString()));
  event.preventDefault();
}
