// Keeps every control of the tool strip inside the window. The strip is a single row: when its
// controls need more room than it has (a drawing tool's appearance controls at the default window
// size, or the smallest window), it takes the next, more compact form, and it takes a roomier one back
// once that fits again. Measuring the strip itself holds for every font and every caption shown.
// The form is chosen for the widest set of the current tool's controls, whichever tool is current, so
// the tool buttons never shift under the pointer when a tool's controls come or go.

/** The strip's compact forms, roomiest first; each is added to the ones before it. */
const COMPACT_FORMS = Object.freeze(["toolstrip-compact", "toolstrip-icons"]);

/**
 * Gives the strip the roomiest form in which its controls fit its width with every tool control shown.
 * The hidden ones are shown only while the strip is measured, within this call, so no frame shows them.
 * @param {HTMLElement} strip
 * @param {readonly (HTMLElement|null)[]} [toolControls] controls that only some tools show
 */
export function fitToolstrip(strip, toolControls = []) {
  const hidden = toolControls.filter((control) => control?.hidden);
  for (const control of hidden) {
    control.hidden = false;
  }
  strip.classList.remove(...COMPACT_FORMS);
  for (const form of COMPACT_FORMS) {
    if (strip.scrollWidth <= strip.clientWidth) {
      break;
    }
    strip.classList.add(form);
  }
  for (const control of hidden) {
    control.hidden = true;
  }
}

/**
 * Fits the strip again whenever it or one of its groups changes size: the window is resized, a page
 * count grows, a menu adds its button. The fit waits for the next frame, so the sizes it changes are
 * seen by the next round of observations rather than within this one.
 * @param {HTMLElement} strip
 * @param {readonly (HTMLElement|null)[]} [toolControls] as for `fitToolstrip`
 * @returns {() => void} stops watching
 */
export function keepToolstripFitted(strip, toolControls = []) {
  let frame = 0;
  const observer = new ResizeObserver(() => {
    if (!frame) {
      frame = requestAnimationFrame(() => {
        frame = 0;
        fitToolstrip(strip, toolControls);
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
