// The floating toolbar over a text selection: highlight it, comment on it, or copy it.
import { copyText } from "./copy-text.js";

/** @typedef {import("../engine/text-selection.js").TextSelectionSnapshot} TextSelectionSnapshot */
/** @typedef {import("../engine/text-selection.js").ClientBox} ClientBox */

/**
 * @typedef {Object} SelectionToolbarEngine
 * @property {(snapshot: TextSelectionSnapshot, appearance: { color?: string, opacity?: number }) => boolean} addTextHighlight
 */

/**
 * @typedef {Object} SelectionToolbarOptions
 * @property {HTMLElement} toolbar the `textSelectionToolbar` element, fixed to the window
 * @property {Document} document
 * @property {HTMLElement} viewerArea the scrolling document area
 * @property {SelectionToolbarEngine} engine
 * @property {{ get(tool: string): { color?: string, opacity?: number } }} preferences stored tool appearances
 * @property {(message: string) => void} showToast
 * @property {(selection: TextSelectionSnapshot) => void} openNewComment
 */

/** Space kept between the toolbar and the window's edges, CSS px. */
const WINDOW_MARGIN = 8;
/** Space between the toolbar and the selection it points at, CSS px. */
const SELECTION_GAP = 10;

/**
 * Where the toolbar goes: centred over the selection and kept inside the window's sides; above the
 * selection, or below it when above would come too close to the window's top. When it fits on
 * neither side (a selection taller than the window, or reaching below its bottom), it stays inside
 * the window's bottom edge, over the selection, so its actions stay within reach.
 * @param {Pick<ClientBox, "left" | "top" | "bottom" | "width">} selection window coordinates
 * @param {{ width: number, height: number }} toolbar measured size
 * @param {{ width: number, height: number }} window the window's inner size
 * @returns {{ left: number, top: number, below: boolean }}
 */
export function selectionToolbarPlacement(selection, toolbar, window) {
  const centred = selection.left + selection.width / 2 - toolbar.width / 2;
  const left = Math.max(WINDOW_MARGIN, Math.min(window.width - toolbar.width - WINDOW_MARGIN, centred));
  const lowest = window.height - toolbar.height - WINDOW_MARGIN;
  const above = selection.top - toolbar.height - SELECTION_GAP;
  const belowTop = selection.bottom + SELECTION_GAP;
  const fitsAbove = above >= WINDOW_MARGIN;
  const below = !fitsAbove && belowTop <= lowest;
  const top = fitsAbove ? above : below ? belowTop : lowest;
  // The top edge wins in a window too short for the toolbar.
  return { left, top: Math.max(WINDOW_MARGIN, Math.min(lowest, top)), below };
}

export class SelectionToolbar {
  /** @type {TextSelectionSnapshot | null} the selection the toolbar is shown for */
  #pending = null;

  #toolbar;

  #document;

  #engine;

  #preferences;

  #showToast;

  #openNewComment;

  /** @param {SelectionToolbarOptions} options */
  constructor({ toolbar, document, viewerArea, engine, preferences, showToast, openNewComment }) {
    this.#toolbar = toolbar;
    this.#document = document;
    this.#engine = engine;
    this.#preferences = preferences;
    this.#showToast = showToast;
    this.#openNewComment = openNewComment;

    // A press on the toolbar must not take the focus, or the selection would go before the click.
    toolbar.addEventListener("pointerdown", (event) => event.preventDefault());
    toolbar.addEventListener("mousedown", (event) => event.preventDefault());
    toolbar.addEventListener("click", (event) => {
      const button = event.target instanceof Element ? event.target.closest("[data-selection-action]") : null;
      if (button) {
        this.#runAction(button.getAttribute("data-selection-action"));
      }
    });
    document.addEventListener("pointerdown", (event) => {
      if (!(event.target instanceof Node && toolbar.contains(event.target))) {
        this.hide();
      }
    });
    viewerArea.addEventListener(
      "scroll",
      () => {
        const selection = document.getSelection();
        if (!selection || selection.isCollapsed) {
          this.hide();
        }
      },
      { passive: true },
    );
  }

  /** @returns {boolean} */
  get isShown() {
    return !this.#toolbar.hidden;
  }

  /**
   * Shows the toolbar for a selection; it is placed at the next frame, once it can be measured.
   * @param {TextSelectionSnapshot} selection
   */
  show(selection) {
    const toolbar = this.#toolbar;
    this.#pending = selection;
    toolbar.hidden = false;
    toolbar.classList.remove("below");
    toolbar.classList.add("positioning");
    requestAnimationFrame(() => {
      if (this.#pending !== selection) {
        return;
      }
      const { width, height } = toolbar.getBoundingClientRect();
      const view = this.#document.defaultView;
      const place = selectionToolbarPlacement(
        selection.clientRect,
        { width, height },
        {
          width: view?.innerWidth ?? 0,
          height: view?.innerHeight ?? 0,
        },
      );
      toolbar.classList.toggle("below", place.below);
      toolbar.style.left = `${place.left}px`;
      toolbar.style.top = `${place.top}px`;
      toolbar.classList.remove("positioning");
    });
  }

  /**
   * Hides the toolbar and forgets its selection; with `clearSelection` the text is deselected too.
   * @param {boolean} [clearSelection]
   */
  hide(clearSelection = false) {
    const toolbar = this.#toolbar;
    toolbar.hidden = true;
    toolbar.classList.remove("below", "positioning");
    this.#pending = null;
    if (clearSelection) {
      this.#document.getSelection()?.removeAllRanges();
    }
  }

  /**
   * Copies a text and tells the user how it went.
   * @param {string} text
   */
  async copySelectedText(text) {
    const copied = await copyText(text, this.#document);
    this.#showToast(copied ? "Texto copiado." : "Não foi possível copiar o texto.");
  }

  /** @param {string|null} action */
  #runAction(action) {
    const selection = this.#pending;
    if (!selection) {
      return;
    }
    switch (action) {
      case "highlight": {
        const { color, opacity } = this.#preferences.get("highlight");
        this.#engine.addTextHighlight(selection, { color, opacity });
        this.hide(true);
        this.#showToast("Texto destacado.");
        break;
      }
      case "comment":
        this.hide(false);
        this.#openNewComment(selection);
        break;
      case "copy":
        void this.copySelectedText(selection.text);
        this.hide(true);
        break;
    }
  }
}
