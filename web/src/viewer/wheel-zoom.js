// Zoom by Ctrl and the mouse wheel: a burst of wheel input is collected and applied once, when it goes
// quiet, about the page point under the pointer; wheel zooms never overlap.
import { isRenderingCancelled } from "./rendering-cancelled.js";
import { nextWheelZoom } from "./zoom.js";

/** @typedef {import("./pdf-viewer.js").PdfViewer} PdfViewer */

/** Quiet time that closes a burst of Ctrl+wheel input. */
const WHEEL_ZOOM_QUIET_MS = 55;

export class WheelZoom {
  /** @type {{ clientX: number, clientY: number, deltaY: number }|null} the burst being collected */
  request = null;
  /** The pending quiet-time timer, 0 when none. */
  timer = 0;
  /** Whether a wheel zoom's layout runs. */
  running = false;

  /** @type {PdfViewer} */
  #viewer;

  /** @param {PdfViewer} viewer */
  constructor(viewer) {
    this.#viewer = viewer;
  }

  /**
   * Ctrl+wheel over the document area: collects a burst and zooms once it goes quiet.
   * @param {WheelEvent} event
   */
  onWheel(event) {
    if (!event.ctrlKey || !this.#viewer.pdf) {
      return;
    }
    event.preventDefault();
    const request = (this.request ??= { clientX: 0, clientY: 0, deltaY: 0 });
    request.clientX = event.clientX;
    request.clientY = event.clientY;
    request.deltaY += event.deltaY;
    this.#schedule();
  }

  /** Applies the pending wheel zoom about the pointer, unless one is running already. */
  async flush() {
    const viewer = this.#viewer;
    const request = this.request;
    if (this.running || !request || !viewer.pdf) {
      return;
    }
    this.request = null;
    const next = nextWheelZoom(viewer.scale, request.deltaY);
    if (next === viewer.scale) {
      return;
    }
    const anchor = viewer.captureZoomAnchor(request.clientX, request.clientY);
    this.running = true;
    viewer.scale = next;
    try {
      const layout = viewer.buildContinuousView(anchor.pageNumber, false);
      const token = viewer.layoutToken;
      await layout;
      if (token === viewer.layoutToken) {
        viewer.restoreZoomAnchor(anchor);
      }
    } catch (error) {
      if (!isRenderingCancelled(error)) {
        console.error("flushWheelZoom:", error);
      }
    } finally {
      this.running = false;
      if (this.request) {
        this.#schedule();
      }
    }
  }

  /** Drops the burst being collected: the document is going. */
  cancel() {
    clearTimeout(this.timer);
    this.timer = 0;
    this.request = null;
  }

  #schedule() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = 0;
      this.flush();
    }, WHEEL_ZOOM_QUIET_MS);
  }
}
