/**
 * The appearance of every annotation tool, kept across restarts: built-in defaults per tool, overlaid by
 * what the user last set, stored as one JSON map in local storage.
 */

import { browserLocalStorage } from "./drafts/local-storage.js";

/**
 * The appearance of one tool. Every field is optional; an absent field leaves the receiver's value as it is.
 * @typedef {Object} ToolSettings
 * @property {string} [color] "#" and six hexadecimal digits, as a colour input gives it
 * @property {number} [opacity] 0..1
 * @property {number} [thickness] stroke width in CSS pixels of the displayed page
 * @property {number} [penSmoothing] smoothing strength of the smooth pen, 0..1
 * @property {number} [highlighterWidth] width of the drawn highlighters in CSS pixels
 * @property {number} [highlighterSmoothing] smoothing strength of the free highlighter, 0..1
 * @property {number} [eraserSize] eraser size in CSS pixels
 * @property {number} [blurIntensity] blur strength
 */

/**
 * The part of local storage the preferences use.
 * @typedef {Object} PreferenceStore
 * @property {(key: string) => string|null} getItem
 * @property {(key: string, value: string) => void} setItem
 */

export const STORAGE_KEY = "brisel-pdf-leve:tool-preferences:v1";

const HEX_COLOR = /^#[0-9a-f]{6}$/i;

/**
 * The range of each number setting: what its control offers (the tool strip's sliders, the highlighter
 * and blur menus). Stored and given numbers are held within it, so that no stored value makes a mark
 * invisible, an eraser cover the page, or a slider show a value it cannot take.
 * @type {Readonly<Record<string, Readonly<{ min: number, max: number }>>>}
 */
export const SETTING_RANGES = Object.freeze({
  opacity: Object.freeze({ min: 0.1, max: 1 }),
  thickness: Object.freeze({ min: 1, max: 16 }),
  penSmoothing: Object.freeze({ min: 0.15, max: 0.9 }),
  highlighterWidth: Object.freeze({ min: 8, max: 42 }),
  highlighterSmoothing: Object.freeze({ min: 0.2, max: 0.9 }),
  eraserSize: Object.freeze({ min: 6, max: 48 }),
  blurIntensity: Object.freeze({ min: 4, max: 30 }),
});

/**
 * A setting's value as it may reach the engine and the controls: a colour as a colour input gives it, a
 * finite number held within its field's range. Undefined for a value that cannot be used.
 * @param {string} field
 * @param {unknown} value
 * @returns {unknown}
 */
function usableValue(field, value) {
  if (field === "color") {
    return typeof value === "string" && HEX_COLOR.test(value) ? value : undefined;
  }
  const range = SETTING_RANGES[field];
  if (typeof value !== "number" || !Number.isFinite(value)) {
    return undefined;
  }
  return Math.min(range.max, Math.max(range.min, value));
}

/** The settings this version knows; other stored members are carried along unread. */
const KNOWN_FIELDS = Object.freeze(["color", ...Object.keys(SETTING_RANGES)]);

const HIGHLIGHTER = { color: "#ffd84d", opacity: 0.42 };
const LINE = { color: "#2563eb", opacity: 1, thickness: 2 };
const FILLED_SHAPE = { color: "#ffd84d", opacity: 0.35 };

/** Built-in appearance of each tool; the selection tool has none. */
export const DEFAULTS = Object.freeze({
  highlight: { ...HIGHLIGHTER },
  highlighterLine: { ...HIGHLIGHTER, highlighterWidth: 18 },
  highlighterFree: { ...HIGHLIGHTER, highlighterWidth: 18, highlighterSmoothing: 0.68 },
  pen: { color: "#1f2937", opacity: 1, thickness: 2 },
  penSmooth: { color: "#1f2937", opacity: 1, thickness: 3, penSmoothing: 0.62 },
  line: { ...LINE },
  arrow: { ...LINE },
  doubleArrow: { ...LINE },
  dashedLine: { ...LINE },
  rectangle: { ...LINE },
  ellipse: { ...LINE },
  filledRectangle: { ...FILLED_SHAPE },
  filledEllipse: { ...FILLED_SHAPE },
  eraser: { eraserSize: 18 },
  blur: { blurIntensity: 14 },
});

/** @param {unknown} value */
const isPlainRecord = (value) => typeof value === "object" && value !== null && !Array.isArray(value);

/**
 * The known fields of `source` that can be used, numbers held within their ranges, read from own
 * members only.
 * @param {unknown} source
 * @returns {ToolSettings}
 */
function validSettings(source) {
  const settings = {};
  if (!isPlainRecord(source)) {
    return settings;
  }
  for (const field of KNOWN_FIELDS) {
    const value = Object.hasOwn(source, field) ? usableValue(field, source[field]) : undefined;
    if (value !== undefined) {
      settings[field] = value;
    }
  }
  return settings;
}

/**
 * @param {string} tool
 * @returns {ToolSettings}
 */
function defaultsOf(tool) {
  return Object.hasOwn(DEFAULTS, tool) ? { ...DEFAULTS[tool] } : {};
}

export class ToolPreferences {
  /** @type {PreferenceStore|null} */
  #store = null;

  /** Stored entries by tool identifier; a Map so that no tool name can touch an object prototype. */
  #stored = new Map();

  /**
   * @param {{ store?: PreferenceStore|null }} [options] the store; the browser's local storage by default,
   *   none where the browser refuses it (the preferences then hold until the page closes)
   */
  constructor({ store = browserLocalStorage() } = {}) {
    this.#store = store;
    this.#stored = this.#readStored();
  }

  /**
   * The tool's defaults with its valid stored fields laid over them.
   * @param {string} tool
   * @returns {ToolSettings}
   */
  get(tool) {
    return { ...defaultsOf(tool), ...validSettings(this.#stored.get(tool)) };
  }

  /**
   * Lays `partial` over the tool's current settings, keeps the result as the tool's entry and writes the
   * whole map. Fields this version does not know are kept in the entry as they were stored.
   * @param {string} tool
   * @param {ToolSettings} partial
   * @returns {ToolSettings} the tool's new settings
   */
  update(tool, partial) {
    const previous = this.#stored.get(tool);
    const entry = isPlainRecord(previous) ? { ...previous } : {};
    Object.assign(entry, this.get(tool), validSettings(partial));
    for (const field of KNOWN_FIELDS) {
      if (Object.hasOwn(entry, field) && usableValue(field, entry[field]) === undefined) {
        delete entry[field];
      }
    }
    this.#stored.set(tool, entry);
    this.#write();
    return this.get(tool);
  }

  #readStored() {
    try {
      const parsed = JSON.parse(this.#store?.getItem(STORAGE_KEY) ?? "{}");
      return isPlainRecord(parsed) ? new Map(Object.entries(parsed)) : new Map();
    } catch {
      return new Map();
    }
  }

  #write() {
    try {
      this.#store?.setItem(STORAGE_KEY, JSON.stringify(Object.fromEntries(this.#stored)));
    } catch {
      // Storage full or blocked: the new value holds in memory until the page is reloaded.
    }
  }
}

/** The page's single instance, over the browser's local storage. */
export const toolPreferences = new ToolPreferences();
