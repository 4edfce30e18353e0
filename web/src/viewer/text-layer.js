// Fills a page view's text layer with PDF.js's selectable text, one step of each page render.
import { enhanceTextLayerSelection } from "./text-layer-selection.js";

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
 * The page's text content as the stream the library's text layer reads, handed over on the first read.
 * Given the content itself, the library wraps it in a stream that closes while it is made, and WebKit
 * never collects a text layer that read one: every page that ever had its text built stayed in memory,
 * canvases and all, long after its document was closed.
 * @param {any} textContent the page's text content from the library
 * @returns {ReadableStream<any>}
 */
export function textContentStream(textContent) {
  return new ReadableStream({
    pull(controller) {
      controller.enqueue(textContent);
      controller.close();
    },
  });
}

/**
 * @typedef {Object} TextLayerBuild
 * @property {number} pageNumber
 * @property {HTMLElement} container the page's text layer
 * @property {any} viewport the page view's viewport
 * @property {Promise<any>} textContent the page's text content, asked for as its render started
 * @property {() => boolean} isCurrent whether the layout the render belongs to still stands
 * @property {AbortSignal} signal cancels the library's text layer in flight
 * @property {(task: any) => void} onTask hears of the library's text layer as it starts, and of null once
 *   it has ended
 */

/**
 * Builds the text layer of a page. A failure is a console warning only, so the page render goes on;
 * work that a newer layout or a teardown made stale (`isCurrent` false) stops silently.
 * @param {TextLayerBuild} build
 * @returns {Promise<void>}
 */
export async function buildTextLayer({ pageNumber, container, viewport, textContent, isCurrent, signal, onTask }) {
  container.replaceChildren();
  try {
    const textContentSource = await textContent;
    if (!isCurrent() || signal.aborted) {
      return;
    }
    const task = new globalThis.pdfjsLib.TextLayer({
      textContentSource: textContentStream(textContentSource),
      container,
      viewport,
    });
    const cancel = () => task.cancel();
    signal.addEventListener("abort", cancel, { once: true });
    onTask(task);
    try {
      await task.render();
    } finally {
      signal.removeEventListener("abort", cancel);
      onTask(null);
    }
    if (!isCurrent()) {
      return;
    }
    enhanceTextLayerSelection(container);
  } catch (error) {
    // A cancelled build belongs to a layout that is gone: nothing to report.
    if (isCurrent() && !signal.aborted) {
      console.warn(`A camada de texto da página ${pageNumber} não pôde ser concluída.`, error);
    }
  }
}
