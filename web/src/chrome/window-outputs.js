/**
 * The window's three shared outputs: the status line, the busy overlay over the document area and the
 * short notice. Whoever writes the status line last wins. Every module writes them through the page's
 * one instance, {@link windowOutputs}.
 */

import { setText } from "./dom.js";

/** How long a notice stays after its latest message. */
export const TOAST_DURATION_MS = 2400;
/** A wait shown this long is a lasting one: the overlay's spinner turns and what lies beneath blurs. */
export const LASTING_WAIT_MS = 500;

/**
 * @typedef {Object} WindowOutputsOptions
 * @property {HTMLElement|null} statusText
 * @property {HTMLElement|null} loadingOverlay
 * @property {HTMLElement|null} loadingText
 * @property {HTMLElement|null} toast
 */

/**
 * How the busy overlay shows a wait.
 * @typedef {Object} BusyLook
 * @property {boolean} [covering] the overlay covers the document wholly, without blurring it (class
 *   `covering`): for waits that render pages, which wait for display frames, while a blurred backdrop
 *   made every frame read the screen back and compose it anew
 */

export class WindowOutputs {
  #statusText;

  #loadingOverlay;

  #loadingText;

  #toast;

  #toastTimer = 0;

  #lastingWaitTimer = 0;

  /** @param {WindowOutputsOptions} options */
  constructor({ statusText, loadingOverlay, loadingText, toast }) {
    this.#statusText = statusText;
    this.#loadingOverlay = loadingOverlay;
    this.#loadingText = loadingText;
    this.#toast = toast;
  }

  /** @param {string} text */
  setStatus(text) {
    setText(this.#statusText, text);
  }

  /**
   * Shows a notice; a newer one replaces it at once and gets its own full time.
   * @param {string} message
   */
  showToast(message) {
    if (!this.#toast) {
      return;
    }
    this.#toast.textContent = message;
    this.#toast.classList.add("show");
    clearTimeout(this.#toastTimer);
    this.#toastTimer = setTimeout(() => this.#toast.classList.remove("show"), TOAST_DURATION_MS);
  }

  /**
   * Shows or hides the busy overlay. The text is written in both cases, so that after a plain hide the
   * overlay reads the generic text.
   * @param {boolean} visible
   * @param {string} [text]
   * @param {BusyLook} [look] how the overlay shows this wait; a plain wait when not given
   */
  setLoading(visible, text = "Processando…", { covering = false } = {}) {
    setText(this.#loadingText, text);
    const overlay = this.#loadingOverlay;
    if (!overlay) {
      return;
    }
    overlay.classList.toggle("covering", visible && covering);
    if (visible && overlay.hidden) {
      this.#lastingWaitTimer = setTimeout(() => overlay.classList.add("lasting"), LASTING_WAIT_MS);
    } else if (!visible) {
      clearTimeout(this.#lastingWaitTimer);
      overlay.classList.remove("lasting");
    }
    overlay.hidden = !visible;
    overlay.style.display = visible ? "flex" : "none";
  }
}

/** @type {WindowOutputs|null} */
let pageOutputs = null;

/**
 * The page's one set of outputs, made at first use. The controller drives them, and so do the modules
 * that run before it exists (the start-up's failure) or report beside it (the tool menus, the
 * marked-copy writer, the desktop bridge).
 * @returns {WindowOutputs}
 */
export function windowOutputs() {
  pageOutputs ??= new WindowOutputs({
    statusText: document.getElementById("statusText"),
    loadingOverlay: document.getElementById("loadingOverlay"),
    loadingText: document.getElementById("loadingText"),
    toast: document.getElementById("toast"),
  });
  return pageOutputs;
}
