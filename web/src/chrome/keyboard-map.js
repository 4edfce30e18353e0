/**
 * The window's keyboard shortcuts. Which command a key press stands for is decided by pure functions
 * (node tests reach them); `KeyboardMap` listens on the window in the bubbling phase, after the tool
 * menus' own keys and their Escape, and runs the command.
 */

/**
 * The parts of a keydown the decisions read.
 * @typedef {Object} KeyPress
 * @property {string} key
 * @property {boolean} [ctrlKey]
 * @property {boolean} [metaKey]
 * @property {boolean} [altKey]
 * @property {boolean} [shiftKey]
 * @property {EventTarget|null} [target]
 */

/**
 * What is open on the page when the key arrives.
 * @typedef {Object} KeyContext
 * @property {boolean} commentDialogOpen
 * @property {boolean} unsavedDialogOpen
 * @property {boolean} selectionToolbarShown
 * @property {boolean} hasDocument
 */

/**
 * @typedef {{ command: string, group?: "pen"|"line"|"shape", tool?: string, preventDefault: boolean }} KeyCommand
 */

/** Input types on which the map still acts: they take no typed text. */
const MAP_KEY_INPUT_TYPES = new Set(["color", "range"]);

/** The tool menus' single letters act on a range slider only: a colour input counts as a field there. */
const MENU_KEY_INPUT_TYPES = new Set(["range"]);

/**
 * Whether a key press lands where the user types: a multi-line field, a drop-down list, an editable
 * element, or an input of a type outside `keyInputTypes`.
 * @param {any} target
 * @param {ReadonlySet<string>} keyInputTypes
 * @returns {boolean}
 */
function isTypingTarget(target, keyInputTypes) {
  if (!target || typeof target !== "object") {
    return false;
  }
  if (target.isContentEditable) {
    return true;
  }
  const tag = String(target.tagName ?? "").toUpperCase();
  if (tag === "TEXTAREA" || tag === "SELECT") {
    return true;
  }
  return tag === "INPUT" && !keyInputTypes.has(String(target.type ?? "text").toLowerCase());
}

/**
 * Whether a tool menu's single-letter key takes this press: no Ctrl, Meta or Alt, not while typing, and
 * the key, lower-cased, is `letter`. Shift does not matter.
 * @param {KeyPress} event
 * @param {string} letter
 * @returns {boolean}
 */
export function isMenuLetterKey(event, letter) {
  if (event.ctrlKey || event.metaKey || event.altKey || isTypingTarget(event.target, MENU_KEY_INPUT_TYPES)) {
    return false;
  }
  return typeof event.key === "string" && event.key.toLowerCase() === letter;
}

/** Tool letters: tested regardless of Ctrl, Alt, Meta and Shift, after the Ctrl rows. */
const TOOL_LETTERS = Object.freeze({
  v: { command: "selectTool", tool: "select" },
  h: { command: "selectTool", tool: "highlight" },
  p: { command: "selectGroup", group: "pen" },
  l: { command: "selectGroup", group: "line" },
  r: { command: "selectGroup", group: "shape" },
  e: { command: "selectTool", tool: "eraser" },
});

/**
 * The command a key press stands for, or null when the map leaves it alone.
 * @param {KeyPress} event
 * @param {KeyContext} context
 * @returns {KeyCommand|null}
 */
export function keyCommand(event, context) {
  if (isTypingTarget(event.target, MAP_KEY_INPUT_TYPES) || typeof event.key !== "string") {
    return null;
  }
  const key = event.key.toLowerCase();
  const kept = (command, extra = {}) => ({ command, ...extra, preventDefault: false });
  const suppressed = (command) => ({ command, preventDefault: true });

  if (event.key === "Escape") {
    if (context.commentDialogOpen) {
      return kept("closeCommentDialog");
    }
    if (context.unsavedDialogOpen) {
      return suppressed("cancelUnsavedDecision");
    }
    if (context.selectionToolbarShown) {
      return kept("hideSelectionToolbar");
    }
    return kept("escapeCascade");
  }

  if (event.ctrlKey || event.metaKey) {
    if (key === "o") {
      return suppressed("openFile");
    }
    if (key === "p") {
      return suppressed("print");
    }
    if (key === "s" && event.shiftKey) {
      return suppressed("saveAs");
    }
    if (key === "z" && !event.shiftKey) {
      return suppressed("undo");
    }
    if (key === "y" || (key === "z" && event.shiftKey)) {
      return suppressed("redo");
    }
  }

  if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
    return context.hasDocument ? kept(event.key === "ArrowLeft" ? "previousPage" : "nextPage") : null;
  }

  const letter = Object.hasOwn(TOOL_LETTERS, key) ? TOOL_LETTERS[key] : null;
  return letter ? kept(letter.command, letter) : null;
}

/**
 * The last step of Escape: close what is open, one layer per press, and go back to the selection tool
 * only on a press that found nothing open and no tool button focused.
 * @param {{ panelOpen: boolean, menuShown: boolean, toolButtonFocused: boolean, currentTool: string }} state
 * @returns {{ closePanel: boolean, selectSelectTool: boolean }}
 */
export function escapeCascade({ panelOpen, menuShown, toolButtonFocused, currentTool }) {
  const foundSomething = panelOpen || menuShown || toolButtonFocused;
  return { closePanel: panelOpen, selectSelectTool: !foundSomething && currentTool !== "select" };
}

/**
 * What the map runs.
 * @typedef {Object} KeyboardMapActions
 * @property {() => KeyContext} context
 * @property {() => void} closeCommentDialog
 * @property {() => void} cancelUnsavedDecision answers the unsaved-changes dialog with "no"
 * @property {() => void} hideSelectionToolbar hides the toolbar and clears the text selection
 * @property {() => { isOpen(): boolean, close(): void }} commentPanel
 * @property {() => void} closeToolMenus
 * @property {() => string} currentTool
 * @property {(tool: string) => void} selectTool
 * @property {(group: string) => string|undefined} groupVariant the group's remembered tool
 * @property {() => void} openFile
 * @property {() => unknown} print prints a marked copy
 * @property {() => unknown} saveAs
 * @property {() => void} undo
 * @property {() => void} redo
 * @property {() => unknown} previousPage
 * @property {() => unknown} nextPage
 */

/**
 * @typedef {Object} KeyboardMapOptions
 * @property {Window} window
 * @property {Document} document
 * @property {KeyboardMapActions} actions
 * @property {AbortSignal} [signal]
 */

export class KeyboardMap {
  #document;

  #actions;

  /** @param {KeyboardMapOptions} options */
  constructor({ window, document, actions, signal }) {
    this.#document = document;
    this.#actions = actions;
    window.addEventListener("keydown", (event) => this.#onKeyDown(event), { signal });
  }

  /** @param {KeyboardEvent} event */
  #onKeyDown(event) {
    const decision = keyCommand(event, this.#actions.context());
    if (!decision) {
      return;
    }
    if (decision.preventDefault) {
      event.preventDefault();
    }
    this.#run(decision);
  }

  /** @param {KeyCommand} decision */
  #run({ command, tool, group }) {
    const actions = this.#actions;
    switch (command) {
      case "closeCommentDialog":
        actions.closeCommentDialog();
        break;
      case "cancelUnsavedDecision":
        actions.cancelUnsavedDecision();
        break;
      case "hideSelectionToolbar":
        actions.hideSelectionToolbar();
        break;
      case "escapeCascade":
        this.#escape();
        break;
      case "openFile":
        actions.openFile();
        break;
      case "print":
        void actions.print();
        break;
      case "saveAs":
        void actions.saveAs();
        break;
      case "undo":
        actions.undo();
        break;
      case "redo":
        actions.redo();
        break;
      case "previousPage":
        void actions.previousPage();
        break;
      case "nextPage":
        void actions.nextPage();
        break;
      case "selectTool":
        actions.selectTool(/** @type {string} */ (tool));
        break;
      case "selectGroup": {
        const variant = actions.groupVariant(/** @type {string} */ (group));
        if (variant) {
          actions.selectTool(variant);
        }
        break;
      }
    }
  }

  #escape() {
    const actions = this.#actions;
    const panel = actions.commentPanel();
    const focused = this.#document.activeElement;
    const { closePanel, selectSelectTool } = escapeCascade({
      panelOpen: panel.isOpen(),
      menuShown: [...this.#document.querySelectorAll(".tool-menu")].some(
        (menu) => !(/** @type {HTMLElement} */ (menu).hidden),
      ),
      toolButtonFocused: Boolean(focused?.classList?.contains("tool-button")),
      currentTool: actions.currentTool(),
    });
    if (closePanel) {
      panel.close();
    }
    actions.closeToolMenus();
    if (selectSelectTool) {
      actions.selectTool("select");
    }
  }
}
