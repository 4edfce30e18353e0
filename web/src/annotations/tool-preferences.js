/**
 * The appearance of every annotation tool, kept across restarts: built-in defaults per tool, overlaid by
 * what the user last set, stored as one JSON map in local storage.
 */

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
const isFiniteNumber = (value) => typeof value === "number" && Number.isFinite(value);

/**
 * What a value of each known field must look like before it may reach the engine. Stored values are
 * untrusted: a field that fails its check falls back to the tool's default.
 * @type {Record<keyof ToolSettings, (value: unknown) => boolean>}
 */
const FIELD_CHECKS = {
  color: (value) => typeof value === "string" && HEX_COLOR.test(value),
  opacity: isFiniteNumber,
  thickness: isFiniteNumber,
  penSmoothing: isFiniteNumber,
  highlighterWidth: isFiniteNumber,
  highlighterSmoothing: isFiniteNumber,
  eraserSize: isFiniteNumber,
  blurIntensity: isFiniteNumber,
};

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
 * The known fields of `source` whose values pass their check, read from own members only.
 * @param {unknown} source
 * @returns {ToolSettings}
 */
function validSettings(source) {
  const settings = {};
  if (!isPlainRecord(source)) {
    return settings;
  }
  for (const [field, check] of Object.entries(FIELD_CHECKS)) {
    if (Object.hasOwn(source, field) && check(source[field])) {
      settings[field] = source[field];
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
   * @param {{ store?: PreferenceStore|null }} [options] the store; the browser's local storage by default
   */
  constructor({ store = globalThis.localStorage ?? null } = {}) {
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
    for (const field of Object.keys(FIELD_CHECKS)) {
      if (Object.hasOwn(entry, field) && !FIELD_CHECKS[field](entry[field])) {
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
