// What a tool's menu button does, for the tools whose menus are made in script: a click on the button
// while its tool is current opens or closes the menu, any other click makes the tool current, and the
// tool's letter key makes it current from anywhere in the page. A slider of the menu hands its value to
// the tool's settings as it moves.
import { isMenuLetterKey } from "./keyboard-map.js";

/**
 * The page's one tool menu controller, looked up at the moment of use: it loads after the menus.
 * @returns {import("./tool-menu-controller.js").ToolMenuController}
 */
export const toolMenus = () => globalThis.BriselToolMenus;

/**
 * Builds a tool's menu when the page has all it needs: the tool's extension, the menu controller and the
 * tool strip's button the menu goes by. A menu already built (`builtId` is in the page) is not built again.
 * @param {{ extension: unknown, anchorSelector: string, builtId: string, build: (anchor: HTMLElement) => unknown }} options
 */
export function installToolMenu({ extension, anchorSelector, builtId, build }) {
  const anchor = document.querySelector(anchorSelector);
  if (extension && toolMenus() && anchor && !document.getElementById(builtId)) {
    build(/** @type {HTMLElement} */ (anchor));
  }
}

/**
 * @param {{ button: HTMLElement, letter: string, isCurrent: () => boolean, activate: () => void }} options
 *   `isCurrent` tells whether the engine's current tool is the one the button makes current
 */
export function wireToolMenuButton({ button, letter, isCurrent, activate }) {
  /** @param {Event} event */
  const takeOver = (event) => {
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  // Capture phase: the palette's own click handler and the page's keyboard map never see these.
  button.addEventListener(
    "click",
    (event) => {
      takeOver(event);
      if (button.classList.contains("active") && isCurrent()) {
        toolMenus().toggle(button);
      } else {
        toolMenus().close(button);
        activate();
      }
    },
    { capture: true },
  );
  globalThis.addEventListener(
    "keydown",
    (event) => {
      if (isMenuLetterKey(event, letter)) {
        takeOver(event);
        toolMenus().close(button);
        activate();
      }
    },
    { capture: true },
  );
}

/**
 * Shows a menu slider's value as it moves and hands it to the tool's settings. The controller loads
 * after the menus, so `BriselApp` is looked up at the moment of use.
 * @param {{ input: HTMLInputElement, output: HTMLOutputElement }} range
 * @param {{ tool: string, shown: (value: number) => string, settings: (value: number) => object }} options
 */
export function wireRangeSetting({ input, output }, { tool, shown, settings }) {
  input.addEventListener("input", () => {
    const value = Number(input.value);
    output.textContent = shown(value);
    globalThis.BriselApp?.updateToolSettings(tool, settings(value));
  });
}
