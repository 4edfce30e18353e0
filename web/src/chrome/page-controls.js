/**
 * The page and zoom controls of the tool strip and the undo and redo buttons. They hold no state of
 * their own: the viewer reports page, page count and scale, the engine its history.
 */
import { elementsById, setDisabled, setText } from "./dom.js";

/**
 * @typedef {Object} ViewerActions
 * @property {() => Promise<void>} previous
 * @property {() => Promise<void>} next
 * @property {() => Promise<void>} zoomIn
 * @property {() => Promise<void>} zoomOut
 * @property {() => Promise<void>} fitWidth
 * @property {(pageNumber: number) => Promise<void>} scrollToPage
 */

/**
 * @typedef {Object} PageControlsOptions
 * @property {Document} document
 * @property {() => ViewerActions} viewer
 * @property {(action: () => Promise<void>, options?: { loading?: boolean, text?: string }) => Promise<void>} safeAction
 * @property {() => void} undo
 * @property {() => void} redo
 * @property {(text: string) => void} setStatus
 */

export class PageControls {
  /** @type {Record<string, HTMLElement|null>} */
  #el;

  #setStatus;

  /** @param {PageControlsOptions} options */
  constructor({ document, viewer, safeAction, undo, redo, setStatus }) {
    this.#setStatus = setStatus;
    this.#el = elementsById(document, [
      "undoButton",
      "redoButton",
      "previousButton",
      "nextButton",
      "pageInput",
      "pageCount",
      "zoomOutButton",
      "zoomLabel",
      "zoomInButton",
      "fitButton",
      "appVersion",
    ]);
    const el = this.#el;
    const on = (element, type, handler) => element?.addEventListener(type, handler);
    on(el.undoButton, "click", undo);
    on(el.redoButton, "click", redo);
    on(el.previousButton, "click", () => safeAction(() => viewer().previous()));
    on(el.nextButton, "click", () => safeAction(() => viewer().next()));
    on(el.zoomOutButton, "click", () =>
      safeAction(() => viewer().zoomOut(), { loading: true, text: "Redimensionando páginas…" }),
    );
    on(el.zoomInButton, "click", () =>
      safeAction(() => viewer().zoomIn(), { loading: true, text: "Redimensionando páginas…" }),
    );
    on(el.fitButton, "click", () =>
      safeAction(() => viewer().fitWidth(), { loading: true, text: "Ajustando à largura…" }),
    );
    on(el.pageInput, "change", () => {
      const input = /** @type {HTMLInputElement} */ (el.pageInput);
      const max = Math.max(1, Number(input.max) || 1);
      const page = Math.min(max, Math.max(1, Number(input.value) || 1));
      safeAction(() => viewer().scrollToPage(page));
    });
  }

  /** @param {string} version */
  showVersion(version) {
    setText(this.#el.appVersion, `v${version}`);
  }

  /**
   * @param {number} pageNumber
   * @param {number} pageCount
   * @param {number} scale
   */
  update(pageNumber, pageCount, scale) {
    const el = this.#el;
    if (el.pageInput) {
      el.pageInput.value = String(pageNumber);
      el.pageInput.max = String(pageCount);
    }
    setText(el.pageCount, String(pageCount));
    setText(el.zoomLabel, `${Math.round(scale * 100)}%`);
    setDisabled(el.previousButton, pageNumber <= 1);
    setDisabled(el.nextButton, pageNumber >= pageCount);
    this.#setStatus(`Página ${pageNumber} de ${pageCount}. Role para continuar a leitura.`);
  }

  /** The values the controls show while no document is open. */
  reset() {
    setText(this.#el.pageCount, "0");
    if (this.#el.pageInput) {
      this.#el.pageInput.value = "1";
    }
    setText(this.#el.zoomLabel, "100%");
  }

  /** @param {{ canUndo: boolean, canRedo: boolean }} history */
  showHistory({ canUndo, canRedo }) {
    setDisabled(this.#el.undoButton, !canUndo);
    setDisabled(this.#el.redoButton, !canRedo);
  }
}
