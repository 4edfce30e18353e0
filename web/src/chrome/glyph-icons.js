/**
 * Icon glyphs shown as text, except those that the default fonts of common systems lack (Debian's
 * DejaVu has no U+3030): those keep their character as the text and get a class whose style draws the
 * icon from a picture shipped with the page.
 */

/** Glyph -> class that draws it. */
const DRAWN_GLYPHS = new Map([["\u3030", "wave-icon"]]);

/**
 * Shows `glyph` in `element`, drawn by the style sheet when the fonts may lack it.
 * @param {HTMLElement} element
 * @param {string} glyph
 */
export function showGlyph(element, glyph) {
  element.textContent = glyph;
  for (const [drawnGlyph, className] of DRAWN_GLYPHS) {
    element.classList.toggle(className, drawnGlyph === glyph);
  }
}
