// The one test of the page's mode: the desktop program's bridge object marks it. Only its presence
// counts, not its value, so this module is light enough for the start-up to read in every mode.

/** @returns {boolean} whether the page runs in the desktop program */
export function isDesktopRuntime() {
  return "__BRISEL_SHELL__" in globalThis;
}
