/**
 * The popup menus of the tool buttons. One controller pairs each button with its menu, keeps at most
 * one menu open, hangs it under its button inside the window, and closes menus on clicks elsewhere,
 * Escape, window resize and scrolling. Its one instance is published as `BriselToolMenus`.
 */

/** Gap between a button's bottom edge and its menu. */
const MENU_GAP_PX = 7;

/** Least distance kept between a menu and the window's edges. */
const WINDOW_MARGIN_PX = 8;

/**
 * Where an opened menu goes, in window coordinates: under its button and aligned with its left edge,
 * pushed left or up to keep the margin from the right and bottom edges, never past the left and top margin.
 * @param {{ left: number, bottom: number }} buttonRect
 * @param {{ width: number, height: number }} menuSize
 * @param {{ width: number, height: number }} viewport
 * @returns {{ left: number, top: number }}
 */
export function menuPosition(buttonRect, menuSize, viewport) {
  const left = Math.max(
    WINDOW_MARGIN_PX,
    Math.min(buttonRect.left, viewport.width - menuSize.width - WINDOW_MARGIN_PX),
  );
  const top = Math.max(
    WINDOW_MARGIN_PX,
    Math.min(buttonRect.bottom + MENU_GAP_PX, viewport.height - menuSize.height - WINDOW_MARGIN_PX),
  );
  return { left, top };
}

/**
 * @typedef {Object} RegisteredToolMenu
 * @property {HTMLElement} button
 * @property {HTMLElement} menu
 */

/**
 * @typedef {Object} ToolMenuControllerOptions
 * @property {Window} window
 * @property {Document} document
 * @property {AbortSignal} [signal]
 */

export class ToolMenuController {
  /** @type {Map<HTMLElement, RegisteredToolMenu>} in registration order */
  #menus = new Map();

  /**
   * Titles taken from the buttons of open menus: the browser shows a button's title as a tooltip under
   * the pointer, which rests on the button just clicked, and the tooltip would cover the menu's first item.
   * @type {Map<HTMLElement, string>}
   */
  #heldTitles = new Map();

  #window;

  /** @param {ToolMenuControllerOptions} options */
  constructor({ window, document, signal }) {
    this.#window = window;
    // Capture phase: the menus settle before any button's own click handler decides about its menu.
    document.addEventListener("click", (event) => this.#onClick(event), { capture: true, signal });
    document.addEventListener("keydown", (event) => this.#onKeyDown(event), { signal });
    window.addEventListener("resize", () => this.closeAll(), { signal });
    for (const id of ["viewerArea", "toolstrip"]) {
      document.getElementById(id)?.addEventListener("scroll", () => this.closeAll(), { passive: true, signal });
    }
  }

  /**
   * Adds or replaces the menu of a button.
   * @param {HTMLElement} button
   * @param {HTMLElement} menu
   */
  register(button, menu) {
    this.#menus.set(button, { button, menu });
    button.setAttribute("aria-expanded", String(!menu.hidden));
  }

  /**
   * @param {HTMLElement} button
   * @returns {boolean}
   */
  isOpen(button) {
    const entry = this.#menus.get(button);
    return Boolean(entry && !entry.menu.hidden);
  }

  /** @param {HTMLElement} button */
  open(button) {
    const entry = this.#menus.get(button);
    if (!entry) {
      return;
    }
    this.closeAll(button);
    const { menu } = entry;
    // Laid out but unseen, so that its size can be read before it is placed.
    menu.style.visibility = "hidden";
    menu.hidden = false;
    const buttonRect = button.getBoundingClientRect();
    const menuRect = menu.getBoundingClientRect();
    const { left, top } = menuPosition(buttonRect, menuRect, {
      width: this.#window.innerWidth,
      height: this.#window.innerHeight,
    });
    menu.style.left = `${left}px`;
    menu.style.top = `${top}px`;
    menu.style.visibility = "visible";
    button.setAttribute("aria-expanded", "true");
    if (button.hasAttribute("title")) {
      this.#heldTitles.set(button, button.title);
      button.removeAttribute("title");
    }
  }

  /** @param {HTMLElement} button */
  toggle(button) {
    if (this.isOpen(button)) {
      this.close(button);
    } else {
      this.open(button);
    }
  }

  /** @param {HTMLElement} button */
  close(button) {
    const entry = this.#menus.get(button);
    if (!entry) {
      return;
    }
    entry.menu.hidden = true;
    entry.menu.style.visibility = "";
    button.setAttribute("aria-expanded", "false");
    const heldTitle = this.#heldTitles.get(button);
    this.#heldTitles.delete(button);
    // A title written while the menu was open (the button now shows another tool) is the current one.
    if (heldTitle !== undefined && !button.hasAttribute("title")) {
      button.title = heldTitle;
    }
  }

  /**
   * Closes every menu but the spared button's.
   * @param {HTMLElement|null} [spare]
   */
  closeAll(spare = null) {
    for (const button of this.#menus.keys()) {
      if (button !== spare) {
        this.close(button);
      }
    }
  }

  /** @param {MouseEvent} event */
  #onClick(event) {
    const target = event.target;
    if (!(target instanceof Element)) {
      this.closeAll();
      return;
    }
    const toolButton = target.closest(".tool-button");
    if (toolButton) {
      this.closeAll(/** @type {HTMLElement} */ (toolButton));
      return;
    }
    for (const { menu } of this.#menus.values()) {
      if (menu.contains(target)) {
        return;
      }
    }
    this.closeAll();
  }

  /** @param {KeyboardEvent} event */
  #onKeyDown(event) {
    if (event.key !== "Escape") {
      return;
    }
    const open = [...this.#menus.values()].find(({ menu }) => !menu.hidden);
    if (!open) {
      return;
    }
    this.closeAll();
    open.button.focus();
  }
}

if (globalThis.document) {
  globalThis.BriselToolMenus = new ToolMenuController({ window: globalThis.window, document: globalThis.document });
}
