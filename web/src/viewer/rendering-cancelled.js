// A render that a newer layout or a closed document cancelled is an expected outcome, not a failure.

/** The name PDF.js gives the error of a cancelled render. */
const RENDERING_CANCELLED = "RenderingCancelledException";

/**
 * @param {unknown} error
 * @returns {boolean} whether `error` is PDF.js's report of a cancelled render
 */
export function isRenderingCancelled(error) {
  return /** @type {any} */ (error)?.name === RENDERING_CANCELLED;
}
