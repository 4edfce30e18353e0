// Keeps every control of the tool strip inside the window. The strip is a single row: when its
// controls need more room than it has (a drawing tool's appearance controls at the default window
// size, or the smallest window), it takes the next, more compact form, and it takes a roomier one back
// once that fits again. Measuring the strip itself holds for every font and every caption shown.

/** The strip's compact forms, roomiest first; each is added to the ones before it. */
const COMPACT_FORMS = Object.freeze(["toolstrip-compact", "toolstrip-icons"]);

/**
 * Gives the strip the roomiest form in which its controls fit its width.
 * @param {HTMLElement} strip
 */
export function fitToolstrip(strip) {
  strip.classList.remove(...COMPACT_FORMS);
  for (const form of COMPACT_FORMS) {
    if (strip.scrollWidth <= strip.clientWidth) {
      return;
    }
    strip.classList.add(form);
  }
}

/**
 * Fits the strip again whenever it or one of its groups changes size: the window is resized, a page
 * count grows, a menu adds its button. The fit waits for the next frame, so the sizes it changes are
 * seen by the next round of observations rather than within this one.
 * @param {HTMLElement} strip
 * @returns {() => void} stops watching
 */
export function keepToolstripFitted(strip) {
  let frame = 0;
  const observer = new ResizeObserver(() => {
    if (!frame) {
      frame = requestAnimationFrame(() => {
        frame = 0;
        fitToolstrip(strip);
      });
    }
  });
  observer.observe(strip);
  for (const group of strip.children) {
    observer.observe(group);
  }
  return () => {
    observer.disconnect();
    cancelAnimationFrame(frame);
  };
}
