// What a tool's menu button does, for the tools whose menus are made in script: a click on the button
// while its tool is current opens or closes the menu, any other click makes the tool current, and the
// tool's letter key makes it current from anywhere in the page.
import { isMenuLetterKey } from "./keyboard-map.js";

/**
 * The page's one tool menu controller, looked up at the moment of use: it loads after the menus.
 * @returns {import("./tool-menu-controller.js").ToolMenuController}
 */
export const toolMenus = () => globalThis.BriselToolMenus;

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
