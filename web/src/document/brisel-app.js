// Start-up module, last in the page's module order: builds the one document controller over the page,
// with the engine and viewer classes the earlier modules left in their slots, and publishes
// `BriselApp`, through which the desktop bridge and the tool menus reach it.
import { DocumentController } from "./document-controller.js";

/** @typedef {import("../engine/tool-preferences.js").ToolSettings} ToolSettings */

const controller = new DocumentController({ document, window, version: __APP_VERSION__ });

globalThis.BriselApp = Object.freeze({
  /** @param {File} file */
  openFile: (file) => controller.enqueueSelectedFile(file),
  hasUnexportedChanges: () => controller.hasUnexportedChanges(),
  resolveUnsavedChanges: () => controller.resolveUnsavedChanges(),
  /** @param {string} tool */
  selectTool: (tool) => controller.palette.selectTool(tool),
  /** @param {string} tool @param {ToolSettings} partial */
  updateToolSettings: (tool, partial) => controller.palette.updateToolSettings(tool, partial),
  /** @param {string} tool */
  getToolSettings: (tool) => controller.palette.getToolSettings(tool),
});

controller.start();
