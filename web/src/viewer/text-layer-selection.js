// Makes a page's text layer select and copy as words and lines. PDF.js places each text fragment as
// its own absolutely positioned span, so a selection across fragments would read as one run of glyphs:
// the separators that the fragments lack are appended to their spans once, when the layer is built,
// and a copy handler cleans the copied text. A line's first fragment also reaches a little into the
// free space on its left, so that a drag started in the margin just before a line selects from it.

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
const WHITE_SPACE =
  "\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff";
/**
 * Two fragments sit on one line while their centres differ by at most `share` of the font size, or by
 * `minPx` pixels for very small text.
 */
const SAME_LINE = Object.freeze({ share: 0.4, minPx: 2 });
/**
 * A horizontal gap of `share` of the font size reads as a space between words, and never less than
 * `minPx`, so kerning gaps of tiny text do not split words.
 */
const WORD_GAP = Object.freeze({ share: 0.12, minPx: 1 });

/** A press up to this many font sizes left of a line's first fragment starts the selection there. */
const LINE_START_REACH_SHARE = 3;
/** The class of a span that reaches into the space on its left, and the property giving how far. */
const LINE_START_MARKUP = Object.freeze({ className: "line-start", reachProperty: "--line-start-reach" });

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
  if (!onSameLine(current, next)) {
    return "\n";
  }
  const reference = Math.max(1, current.fontSize, next.fontSize);
  const gap = next.left - current.right;
  return gap >= Math.max(WORD_GAP.minPx, reference * WORD_GAP.share) ? " " : "";
}

/**
 * @param {TextFragmentMetrics} a
 * @param {TextFragmentMetrics} b
 */
function onSameLine(a, b) {
  const reference = Math.max(1, a.fontSize, b.fontSize);
  return Math.abs(a.centerY - b.centerY) <= Math.max(SAME_LINE.minPx, reference * SAME_LINE.share);
}

/**
 * A box of the window (client CSS px) in the text layer's own frame: PDF.js lays the layer out
 * unturned and turns it with the page's rotation, so only in this frame do lines run left to right
 * and top to bottom, on every page.
 * @param {{ left: number, top: number, right: number, bottom: number }} box client CSS px
 * @param {{ left: number, top: number, right: number, bottom: number }} layerBox the layer's client box
 * @param {number} rotation the page's rotation in degrees, clockwise: 0, 90, 180 or 270
 * @returns {{ left: number, top: number, right: number, bottom: number }} CSS px from the layer's own top left
 */
export function boxInLayerFrame(box, layerBox, rotation) {
  const [x1, y1] = pointInLayerFrame(box.left, box.top, layerBox, rotation);
  const [x2, y2] = pointInLayerFrame(box.right, box.bottom, layerBox, rotation);
  return { left: Math.min(x1, x2), right: Math.max(x1, x2), top: Math.min(y1, y2), bottom: Math.max(y1, y2) };
}

/**
 * A client point in the layer's own frame (see {@link boxInLayerFrame}).
 * @param {number} x client CSS px
 * @param {number} y client CSS px
 * @param {{ left: number, top: number, right: number, bottom: number }} layerBox the layer's client box
 * @param {number} rotation the page's rotation in degrees, clockwise: 0, 90, 180 or 270
 * @returns {[number, number]} CSS px from the layer's own top left
 */
function pointInLayerFrame(x, y, layerBox, rotation) {
  switch (rotation) {
    case 90:
      return [y - layerBox.top, layerBox.right - x];
    case 180:
      return [layerBox.right - x, layerBox.bottom - y];
    case 270:
      return [layerBox.bottom - y, x - layerBox.left];
    default:
      return [x - layerBox.left, y - layerBox.top];
  }
}

/**
 * How far each line's first fragment reaches into the free space on its left, in the layer's frame:
 * up to {@link LINE_START_REACH_SHARE} font sizes, never past the layer's edge nor over other text
 * of the same line (the column on the left, in a page of two columns).
 * @param {TextFragmentMetrics[]} fragments in layer order, measured in the layer's frame
 * @param {boolean[]} lineStarts whether each fragment begins a line
 * @returns {number[]} CSS px for each fragment; 0 for those that reach nowhere
 */
export function lineStartReaches(fragments, lineStarts) {
  // Fragments by their vertical middle, so the fragments of one line are looked up among neighbours.
  const byMiddle = fragments.map((_, index) => index).sort((a, b) => fragments[a].centerY - fragments[b].centerY);
  const rank = new Map(byMiddle.map((index, position) => [index, position]));
  const largestFont = fragments.reduce((largest, fragment) => Math.max(largest, fragment.fontSize), 1);
  const lineBand = Math.max(SAME_LINE.minPx, largestFont * SAME_LINE.share);
  return fragments.map((fragment, index) => {
    if (!lineStarts[index]) {
      return 0;
    }
    let limit = 0;
    const position = /** @type {number} */ (rank.get(index));
    for (const step of [-1, 1]) {
      for (let at = position + step; at >= 0 && at < byMiddle.length; at += step) {
        const other = fragments[byMiddle[at]];
        if (Math.abs(other.centerY - fragment.centerY) > lineBand) {
          break;
        }
        if (other !== fragment && other.left < fragment.left && onSameLine(other, fragment)) {
          limit = Math.max(limit, other.right);
        }
      }
    }
    const reach = Math.min(fragment.left - limit, Math.max(1, fragment.fontSize) * LINE_START_REACH_SHARE);
    return reach > 0 ? reach : 0;
  });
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
 * A span's metrics in the layer's frame, and how many of the layer's CSS px one of the span's own
 * (untransformed) px covers: PDF.js stretches each span to its fragment's width.
 * @param {HTMLElement} span
 * @param {DOMRect} layerBox
 * @param {number} rotation
 * @returns {{ metrics: TextFragmentMetrics, stretch: number }}
 */
function measureFragment(span, layerBox, rotation) {
  const box = boxInLayerFrame(span.getBoundingClientRect(), layerBox, rotation);
  const height = box.bottom - box.top;
  const fontSize = Number.parseFloat(getComputedStyle(span).fontSize);
  const ownWidth = span.offsetWidth;
  return {
    metrics: {
      text: span.textContent ?? "",
      left: box.left,
      right: box.right,
      centerY: box.top + height / 2,
      fontSize: Number.isFinite(fontSize) && fontSize !== 0 ? fontSize : height,
    },
    stretch: ownWidth > 0 ? (box.right - box.left) / ownWidth : 0,
  };
}

/**
 * The page rotation PDF.js turned the layer by.
 * @param {HTMLElement} layer
 */
function layerRotation(layer) {
  const rotation = Number(layer.getAttribute("data-main-rotation"));
  return [90, 180, 270].includes(rotation) ? rotation : 0;
}

/**
 * Appends the missing separators to the layer's spans, lets each line's first span reach into the
 * margin on its left, and installs the layer's copy handler. Every span is measured before the first
 * one changes, so the layout is read once.
 * @param {HTMLElement} layer
 */
export function enhanceTextLayerSelection(layer) {
  const spans = selectableSpans(layer);
  const layerBox = layer.getBoundingClientRect();
  const rotation = layerRotation(layer);
  const measured = spans.map(({ span }) => measureFragment(span, layerBox, rotation));
  const metrics = measured.map(({ metrics }) => metrics);
  // A fragment begins a line when it follows a break, or a fragment of another line.
  const lineStarts = spans.map(
    ({ breakBefore }, index) => index === 0 || breakBefore || !onSameLine(metrics[index - 1], metrics[index]),
  );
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
  lineStartReaches(metrics, lineStarts).forEach((reach, index) => {
    const { stretch } = measured[index];
    if (reach > 0 && stretch > 0) {
      const { span } = spans[index];
      span.classList.add(LINE_START_MARKUP.className);
      span.style.setProperty(LINE_START_MARKUP.reachProperty, `${reach / stretch}px`);
    }
  });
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
