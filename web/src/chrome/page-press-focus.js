/**
 * A press on the pages leaves the window's controls. A drawing tool cancels the press's default action
 * (so that it neither selects text nor scrolls), and with it the browser's move of the focus: the page
 * field or the tool button used last would keep the keyboard, so the tool letters would type into the
 * field, Ctrl+Z would undo its typing, and Escape would keep finding a focused tool button. The press
 * therefore takes the focus away from any control outside the pages itself.
 */

/**
 * @param {{ document: Document, viewerArea: HTMLElement|null, signal?: AbortSignal }} options
 */
export function releaseFocusOnPagePress({ document, viewerArea, signal }) {
  // Capture phase: before the page's own handlers, which may cancel the press.
  viewerArea?.addEventListener(
    "pointerdown",
    () => {
      const focused = document.activeElement;
      if (focused instanceof HTMLElement && focused !== document.body && !viewerArea.contains(focused)) {
        focused.blur();
      }
    },
    { capture: true, signal },
  );
}
