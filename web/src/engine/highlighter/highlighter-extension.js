// The highlighter extension: registers the highlighter bands (highlighter-marks.js) with the engine's
// table of mark types, adds their settings, and publishes the engine class in the slot
// `AnnotationManager` as a subclass, reached through the registry `BriselHighlightExtension`.

import { registerMarkType } from "../mark-types.js";
import { DEFAULT_HIGHLIGHTER_SMOOTHING, DEFAULT_HIGHLIGHTER_WIDTH } from "./highlighter-stroke.js";
import { HIGHLIGHTER_MARKS } from "./highlighter-marks.js";

/** @typedef {import("../annotation-engine.js").AnnotationCallbacks} AnnotationCallbacks */

/** @type {{ annotations: any }} */
const registry = (globalThis.BriselHighlightExtension ??= { annotations: null });

/** The engine class standing when this module loads: the blur extension's, by the load order. */
const BaseAnnotations = globalThis.AnnotationManager;

export class HighlightAnnotations extends BaseAnnotations {
  /** @param {AnnotationCallbacks} [callbacks] */
  constructor(callbacks) {
    super(callbacks);
    this.settings.highlighterWidth = DEFAULT_HIGHLIGHTER_WIDTH;
    this.settings.highlighterSmoothing = DEFAULT_HIGHLIGHTER_SMOOTHING;
    registry.annotations = this;
  }
}

for (const entry of HIGHLIGHTER_MARKS) {
  registerMarkType(entry);
}
globalThis.AnnotationManager = HighlightAnnotations;
