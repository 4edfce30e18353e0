// Waiting for a scrolling area to come to rest, as a reader does before the next key press or look.

/** How often the area's position is read, in ms. */
const SAMPLE_MS = 100;
/** Samples in a row at one position that count as at rest: a smooth scroll never pauses this long. */
const STILL_SAMPLES = 4;

/**
 * Waits until the element `areaId` has stopped scrolling. A smooth scroll runs on the page's thread,
 * which renders share, so its end is found by watching rather than by a fixed delay.
 * @param {import("playwright-core").Page} page
 * @param {string} [areaId]
 */
export function waitForScrollEnd(page, areaId = "viewerArea") {
  return page.evaluate(
    ({ areaId, sampleMs, stillSamples }) =>
      new Promise((resolve) => {
        const area = document.getElementById(areaId);
        // No position yet: the first sample never counts as still.
        let last = -1;
        let still = 0;
        const timer = setInterval(() => {
          still = area.scrollTop === last ? still + 1 : 0;
          last = area.scrollTop;
          if (still >= stillSamples) {
            clearInterval(timer);
            resolve();
          }
        }, sampleMs);
      }),
    { areaId, sampleMs: SAMPLE_MS, stillSamples: STILL_SAMPLES },
  );
}
