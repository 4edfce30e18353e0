// Fills a page view's text layer with PDF.js's selectable text, one step of each page render.
import { enhanceTextLayerSelection } from "./text-layer-selection.js";

/**
 * What the build needs of a page view; `textTask` is written here so a new layout can cancel it.
 * @typedef {Object} TextLayerTarget
 * @property {number} pageNumber
 * @property {any} page the PDF.js page
 * @property {any} viewport the page view's viewport
 * @property {HTMLElement} textLayer
 * @property {any} textTask the PDF.js TextLayer being built, or null
 */

/**
 * Gives a page shell the properties that PDF.js's text layer sizes itself and its text with, as
 * PDF.js's own page view does: the layer's width is the page's unrotated width times
 * `--total-scale-factor` (`--scale-factor` times `--user-unit`, from the styles), so a page whose
 * /UserUnit is not 1 needs its unit here, or its text comes out at the wrong size.
 * @param {HTMLElement} shell the page shell, an ancestor of the text layer
 * @param {{ scale: number, userUnit?: number }} viewport the page view's viewport
 */
export function setPageScaleProperties(shell, viewport) {
  shell.style.setProperty("--scale-factor", String(viewport.scale));
  const userUnit = viewport.userUnit ?? 1;
  if (userUnit === 1) {
    shell.style.removeProperty("--user-unit");
  } else {
    shell.style.setProperty("--user-unit", String(userUnit));
  }
}

/**
 * Builds the text layer of a page view. A failure is a console warning only, so the page render goes
 * on; work that a newer layout or a teardown made stale (`isCurrent` false) stops silently.
 * @param {TextLayerTarget} view
 * @param {() => boolean} isCurrent whether the layout the render belongs to still stands
 * @param {Promise<any>} [textContent] the page's text content, when it was asked for already
 * @returns {Promise<void>}
 */
export async function buildTextLayer(view, isCurrent, textContent) {
  const container = view.textLayer;
  container.replaceChildren();
  try {
    const textContentSource = await (textContent ?? view.page.getTextContent());
    if (!isCurrent()) {
      return;
    }
    const task = new globalThis.pdfjsLib.TextLayer({ textContentSource, container, viewport: view.viewport });
    view.textTask = task;
    try {
      await task.render();
    } finally {
      if (view.textTask === task) {
        view.textTask = null;
      }
    }
    if (!isCurrent()) {
      return;
    }
    enhanceTextLayerSelection(container);
  } catch (error) {
    // A cancelled build belongs to a layout that is gone: nothing to report.
    if (isCurrent()) {
      console.warn(`A camada de texto da página ${view.pageNumber} não pôde ser concluída.`, error);
    }
  }
}

/**
 * Stops a text layer build in flight, if any.
 * @param {{ textTask: any }} view
 */
export function cancelTextLayer(view) {
  try {
    view.textTask?.cancel();
  } catch {
    // A task that already ended may refuse; there is nothing left to stop.
  }
  view.textTask = null;
}
