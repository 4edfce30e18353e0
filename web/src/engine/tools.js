// The engine's tools: settings, which tools draw, and their layer classes. What each drawing tool
// makes is its mark type's entry (mark-types.js); the eraser is in eraser/.

import { ERASER_TOOL } from "./eraser/eraser.js";
import { markTypeForTool } from "./mark-types.js";

/**
 * @typedef {Object} EngineSettings
 * @property {string} tool
 * @property {string} color
 * @property {number} opacity
 * @property {number} thickness CSS px
 * @property {number} penSmoothing
 * @property {number} eraserSize CSS px
 */

/** @type {Readonly<EngineSettings>} */
export const DEFAULTS = Object.freeze({
  tool: "select",
  color: "#ffd84d",
  opacity: 0.55,
  thickness: 3,
  penSmoothing: 0.62,
  eraserSize: 18,
});

/**
 * Whether a tool takes the pointer on the pages: the eraser and the tool of every registered mark type.
 * @param {string} tool
 */
export function isDrawingTool(tool) {
  return tool === ERASER_TOOL || markTypeForTool(tool) !== undefined;
}

/**
 * Sets the mode classes of a page's annotation canvas and text layer for a tool.
 * @param {{ canvas: HTMLElement, textLayer?: HTMLElement | null }} view
 * @param {string} tool
 */
export function applyToolClasses(view, tool) {
  const { canvas, textLayer } = toolModeClasses(tool);
  for (const [name, on] of Object.entries(canvas)) {
    view.canvas.classList.toggle(name, on);
  }
  for (const [name, on] of Object.entries(textLayer)) {
    view.textLayer?.classList.toggle(name, on);
  }
}

/**
 * The mode classes of a page's annotation canvas and text layer for a tool.
 * @param {string} tool
 * @returns {{ canvas: Record<string, boolean>, textLayer: Record<string, boolean> }}
 */
export function toolModeClasses(tool) {
  const drawing = isDrawingTool(tool);
  return {
    canvas: {
      "pass-through": !drawing,
      "draw-mode": drawing && tool !== ERASER_TOOL,
      "eraser-mode": tool === ERASER_TOOL,
    },
    textLayer: { disabled: drawing, "highlight-mode": tool === "highlight" },
  };
}
