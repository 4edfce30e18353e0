/**
 * The tool palette: which annotation tool is current and how it looks. Making a tool current updates
 * the engine, the tool buttons, the link layer, the appearance controls and the status line together.
 */
import { elementsById, setHidden, setText } from "./dom.js";
import { showGlyph } from "./glyph-icons.js";
import { TOOL_GROUPS, toolAppearance, toolDefinition } from "./tool-definitions.js";
import { fitToolstrip, keepToolstripFitted } from "./toolstrip-fit.js";

/** @typedef {import("../engine/tool-preferences.js").ToolSettings} ToolSettings */
/** @typedef {import("../engine/tool-preferences.js").ToolPreferences} ToolPreferences */

/**
 * What the palette needs of the annotation engine.
 * @typedef {Object} PaletteEngine
 * @property {(tool: string) => void} setTool
 * @property {() => string} getTool
 * @property {(settings: ToolSettings) => void} setSettings
 */

/**
 * The menu controller shared by every tool menu of the page.
 * @typedef {Object} ToolMenus
 * @property {(button: Element, menu: Element) => void} register
 * @property {(button: Element) => void} toggle
 * @property {() => void} closeAll
 */

/**
 * @typedef {Object} ToolPaletteOptions
 * @property {Document} document
 * @property {PaletteEngine} engine
 * @property {{ setLinkInteractivity?: (enabled: boolean) => void }} viewer
 * @property {ToolPreferences} preferences
 * @property {(text: string) => void} setStatus writes the status line
 * @property {() => void} hideSelectionToolbar hides the text selection toolbar and clears the selection
 * @property {() => ToolMenus|null|undefined} [toolMenus] the menu controller, looked up when needed
 */

export class ToolPalette {
  #currentTool = "select";

  /** @type {Map<string, string>} the remembered tool of each group */
  #variants = new Map(TOOL_GROUPS.map((group) => [group.key, group.startVariant]));

  #engine;

  #viewer;

  #preferences;

  #setStatus;

  #hideSelectionToolbar;

  #toolMenus;

  #document;

  /** @type {Record<string, HTMLElement|null>} */
  #elements;

  /** @param {ToolPaletteOptions} options */
  constructor({
    document,
    engine,
    viewer,
    preferences,
    setStatus,
    hideSelectionToolbar,
    toolMenus = () => globalThis.BriselToolMenus,
  }) {
    this.#document = document;
    this.#engine = engine;
    this.#viewer = viewer;
    this.#preferences = preferences;
    this.#setStatus = setStatus;
    this.#hideSelectionToolbar = hideSelectionToolbar;
    this.#toolMenus = toolMenus;
    this.#elements = elementsById(document, [
      "toolstrip",
      "appearanceControls",
      "appearanceDivider",
      "colorControl",
      "colorInput",
      "thicknessControl",
      "thicknessLabel",
      "thicknessInput",
      "thicknessOutput",
      "opacityControl",
      "opacityInput",
      "opacityOutput",
      "penSmoothingControl",
      "penSmoothingSeparator",
      "smoothingInput",
      "smoothingOutput",
    ]);
    this.#registerMenus();
    this.#wireButtons();
    this.#wireInputs();
    if (this.#elements.toolstrip) {
      keepToolstripFitted(this.#elements.toolstrip, this.#toolControls());
    }
  }

  /** @returns {string} */
  get currentTool() {
    return this.#currentTool;
  }

  /**
   * @param {string} group "pen", "line" or "shape"
   * @returns {string|undefined} the tool the group's button stands for
   */
  variant(group) {
    return this.#variants.get(group);
  }

  /** Shows every group's start variant on its button and makes the selection tool current. */
  start() {
    for (const group of TOOL_GROUPS) {
      this.updateGroupButton(group.key, this.#variants.get(group.key));
    }
    this.selectTool("select");
  }

  /**
   * Makes a tool current everywhere at once. Identifiers outside the tool table change nothing.
   * @param {string} tool
   */
  selectTool(tool) {
    const definition = toolDefinition(tool);
    if (!definition) {
      return;
    }
    this.#currentTool = tool;
    if (definition.group) {
      this.#variants.set(definition.group, tool);
      this.updateGroupButton(definition.group, tool);
    }
    const lit = definition.owner ?? tool;
    for (const button of this.#document.querySelectorAll(".tool-button")) {
      const group = button.getAttribute("data-group");
      const active = group ? group === definition.group : button.getAttribute("data-tool") === lit;
      button.classList.toggle("active", active);
    }
    this.#engine.setTool(tool);
    this.#viewer.setLinkInteractivity?.(tool === "select");
    this.syncAppearanceControls(tool);
    // At once, so the strip never shows a frame with controls beyond the window's edge.
    if (this.#elements.toolstrip) {
      fitToolstrip(this.#elements.toolstrip, this.#toolControls());
    }
    if (tool !== "select") {
      this.#hideSelectionToolbar();
    }
    this.#setStatus(definition.status);
    this.closeToolMenus();
  }

  /**
   * Stores a change of a tool's appearance and, for the current tool, hands it to the engine.
   * @param {string} tool
   * @param {ToolSettings} partial
   * @returns {ToolSettings} the tool's merged settings
   */
  updateToolSettings(tool, partial) {
    const settings = this.#preferences.update(tool, partial);
    if (tool === this.#currentTool) {
      this.#engine.setSettings(settings);
    }
    return settings;
  }

  /**
   * @param {string} tool
   * @returns {ToolSettings}
   */
  getToolSettings(tool) {
    return this.#preferences.get(tool);
  }

  /**
   * Shows `tool` on its group's button and marks it in the group's menu.
   * @param {string} groupKey
   * @param {string} tool
   */
  updateGroupButton(groupKey, tool) {
    const group = TOOL_GROUPS.find((candidate) => candidate.key === groupKey);
    const definition = toolDefinition(tool);
    const button = group && this.#document.getElementById(group.buttonId);
    if (!button || !definition) {
      return;
    }
    const icon = button.querySelector('[data-role="tool-icon"]');
    const label = button.querySelector('[data-role="tool-label"]');
    if (icon) {
      showGlyph(icon, definition.icon);
    }
    if (label) {
      label.textContent = definition.label;
    }
    button.title = `${definition.label}. Clique novamente para ver outras opções.`;
    const menu = this.#document.getElementById(group.menuId);
    for (const item of menu?.querySelectorAll("[data-tool-option]") ?? []) {
      const selected = item.getAttribute("data-tool-option") === tool;
      item.classList.toggle("selected", selected);
      item.setAttribute("aria-checked", String(selected));
    }
  }

  /**
   * Shows the tool's appearance controls with its stored values and hands its settings to the engine.
   * @param {string} tool
   */
  syncAppearanceControls(tool) {
    const el = this.#elements;
    const appearance = toolAppearance(tool);
    const settings = this.#preferences.get(tool);
    setHidden(el.appearanceControls, !appearance);
    setHidden(el.appearanceDivider, !appearance);

    const smoothPen = tool === "penSmooth";
    setHidden(el.penSmoothingControl, !smoothPen);
    setHidden(el.penSmoothingSeparator, !smoothPen);
    if (smoothPen && Number.isFinite(settings.penSmoothing)) {
      showPercent(el.smoothingInput, el.smoothingOutput, settings.penSmoothing);
    }

    this.#engine.setSettings(settings);
    if (!appearance) {
      return;
    }
    setHidden(el.colorControl, !appearance.color);
    setHidden(el.opacityControl, !appearance.opacity);
    setHidden(el.thicknessControl, !appearance.sizeKey);
    if (appearance.color && settings.color && el.colorInput) {
      el.colorInput.value = settings.color;
    }
    if (appearance.opacity && Number.isFinite(settings.opacity)) {
      showPercent(el.opacityInput, el.opacityOutput, settings.opacity);
    }
    if (appearance.sizeKey) {
      const stored = settings[appearance.sizeKey];
      const value = typeof stored === "number" && stored ? stored : appearance.min;
      if (el.thicknessInput) {
        el.thicknessInput.min = String(appearance.min);
        el.thicknessInput.max = String(appearance.max);
        el.thicknessInput.value = String(value);
      }
      setText(el.thicknessOutput, String(value));
      setText(el.thicknessLabel, appearance.sizeLabel);
      if (el.thicknessControl) {
        el.thicknessControl.title = `${appearance.sizeLabel} da ferramenta ativa`;
      }
    }
  }

  /** Closes every registered tool menu. */
  closeToolMenus() {
    this.#toolMenus()?.closeAll();
  }

  /**
   * Opens the group's menu, or closes it when it is open.
   * @param {string} groupKey
   */
  openToolMenu(groupKey) {
    const group = TOOL_GROUPS.find((candidate) => candidate.key === groupKey);
    const button = group && this.#document.getElementById(group.buttonId);
    const menu = group && this.#document.getElementById(group.menuId);
    if (button && menu) {
      this.#toolMenus()?.toggle(button);
    }
  }

  /** @returns {(HTMLElement|null)[]} the strip's controls that only some tools show */
  #toolControls() {
    const el = this.#elements;
    return [el.appearanceDivider, el.appearanceControls, el.colorControl, el.thicknessControl, el.opacityControl];
  }

  #registerMenus() {
    const menus = this.#toolMenus();
    for (const group of TOOL_GROUPS) {
      const button = this.#document.getElementById(group.buttonId);
      const menu = this.#document.getElementById(group.menuId);
      if (menus && button && menu) {
        menus.register(button, menu);
      }
    }
  }

  #wireButtons() {
    for (const button of this.#document.querySelectorAll(".tool-button")) {
      button.addEventListener("click", () => {
        const groupKey = button.getAttribute("data-group");
        if (!groupKey) {
          this.selectTool(button.getAttribute("data-tool") ?? "");
          return;
        }
        const variant = this.#variants.get(groupKey);
        if (button.classList.contains("active") && this.#engine.getTool() === variant) {
          this.openToolMenu(groupKey);
        } else if (variant) {
          this.selectTool(variant);
        }
      });
    }
    for (const group of TOOL_GROUPS) {
      const menu = this.#document.getElementById(group.menuId);
      for (const item of menu?.querySelectorAll("[data-tool-option]") ?? []) {
        item.addEventListener("click", () => this.selectTool(item.getAttribute("data-tool-option") ?? ""));
      }
    }
  }

  #wireInputs() {
    const el = this.#elements;
    el.colorInput?.addEventListener("input", () => {
      this.updateToolSettings(this.#currentTool, { color: el.colorInput.value });
    });
    el.thicknessInput?.addEventListener("input", () => {
      const sizeKey = toolAppearance(this.#currentTool)?.sizeKey;
      if (!sizeKey) {
        return;
      }
      setText(el.thicknessOutput, el.thicknessInput.value);
      this.updateToolSettings(this.#currentTool, { [sizeKey]: Number(el.thicknessInput.value) });
    });
    el.opacityInput?.addEventListener("input", () => {
      setText(el.opacityOutput, `${el.opacityInput.value}%`);
      this.updateToolSettings(this.#currentTool, { opacity: Number(el.opacityInput.value) / 100 });
    });
    el.smoothingInput?.addEventListener("input", () => {
      setText(el.smoothingOutput, `${el.smoothingInput.value}%`);
      this.updateToolSettings("penSmooth", { penSmoothing: Number(el.smoothingInput.value) / 100 });
    });
  }
}

/**
 * A 0..1 fraction shown on a percent slider and its output.
 * @param {HTMLInputElement|null} input
 * @param {HTMLElement|null} output
 * @param {number} fraction
 */
function showPercent(input, output, fraction) {
  const percent = Math.round(fraction * 100);
  if (input) {
    input.value = String(percent);
  }
  setText(output, `${percent}%`);
}
