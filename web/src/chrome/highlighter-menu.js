// The highlighter's menu: the markup's highlighter button becomes a menu button over three modes (text
// selection, straight band, free stroke), remembers the last mode chosen and takes the key "h". The
// controller loads after this module, so `BriselApp` is looked up at the moment of use.
import { SETTING_RANGES } from "../engine/tool-preferences.js";
import { showGlyph } from "./glyph-icons.js";
import {
  createMenu,
  createMenuCaret,
  createMenuItem,
  createMenuSeparator,
  createRangeControl,
} from "./menu-elements.js";
import { installToolMenu, toolMenus, wireRangeSetting, wireToolMenuButton } from "./tool-menu-button.js";
import { windowOutputs } from "./window-outputs.js";

/** @typedef {{ label: string, icon: string, status: string }} HighlighterMode */

/** The modes, in menu order, with what the button and the status line show for each. */
const MODES = Object.freeze({
  highlight: { label: "Marca-texto", icon: "", status: "Marca-texto por seleção: selecione o texto com o mouse." },
  highlighterLine: {
    label: "Faixa reta",
    icon: "\u2501",
    status: "Marca-texto reto: arraste do início ao fim da faixa.",
  },
  highlighterFree: {
    label: "Marca livre",
    icon: "\u3030",
    status: "Marca-texto livre: mantenha pressionado e desenhe sobre a página.",
  },
});

const MENU_ITEMS = [
  { mode: "highlight", icon: "\u25b0", title: "Selecionar texto", subtitle: "Acompanha palavras e linhas" },
  { mode: "highlighterLine", icon: "\u2501", title: "Faixa reta", subtitle: "Traço perfeitamente linear" },
  { mode: "highlighterFree", icon: "\u3030", title: "Marca-texto livre", subtitle: "Traço manual suavizado" },
];

class HighlighterMenu {
  #rememberedMode = "highlight";

  #button;

  #menu;

  /** @type {HTMLElement[]} */
  #items;

  #smoothing;

  #separator;

  /**
   * @param {Document} document
   * @param {HTMLElement} button
   */
  constructor(document, button) {
    this.#button = button;
    button.classList.add("has-menu");
    button.setAttribute("aria-haspopup", "menu");
    button.append(createMenuCaret(document));

    this.#menu = createMenu(document, { id: "highlightToolMenu", label: "Modos do marca-texto" });
    this.#items = MENU_ITEMS.map(({ mode, icon, title, subtitle }, index) =>
      createMenuItem(document, {
        icon,
        title,
        subtitle,
        attributes: { role: "menuitemradio", "data-highlight-tool": mode, "aria-checked": String(index === 0) },
      }),
    );
    this.#items[0].classList.add("selected");
    this.#separator = createMenuSeparator(document, "highlighterSmoothingSeparator");
    this.#smoothing = createRangeControl(document, {
      id: "highlighterSmoothingControl",
      caption: "Suavização livre",
      inputId: "highlighterSmoothingInput",
      outputId: "highlighterSmoothingOutput",
      min: Math.round(SETTING_RANGES.highlighterSmoothing.min * 100),
      max: Math.round(SETTING_RANGES.highlighterSmoothing.max * 100),
      value: 68,
      shown: "68%",
    });
    this.#separator.hidden = true;
    this.#smoothing.control.hidden = true;
    this.#menu.append(...this.#items, this.#separator, this.#smoothing.control);
    document.body.append(this.#menu);
    toolMenus().register(button, this.#menu);
    this.#wire();
    this.#show(this.#rememberedMode);
  }

  /**
   * Makes a mode current: the remembered one when none is given.
   * @param {string} [mode]
   */
  activate(mode = this.#rememberedMode) {
    if (!Object.hasOwn(MODES, mode)) {
      return;
    }
    this.#rememberedMode = mode;
    const app = globalThis.BriselApp;
    const smoothing = app?.getToolSettings(mode)?.highlighterSmoothing;
    if (mode === "highlighterFree" && Number.isFinite(smoothing)) {
      const percent = Math.round(smoothing * 100);
      this.#smoothing.input.value = String(percent);
      this.#smoothing.output.textContent = `${percent}%`;
    }
    app?.selectTool(mode);
    this.#show(mode);
    windowOutputs().setStatus(MODES[mode].status);
    toolMenus().close(this.#button);
  }

  /** @param {string} mode */
  #show(mode) {
    const { label, icon } = MODES[mode];
    const iconElement = this.#button.querySelector(".tool-icon");
    if (iconElement) {
      iconElement.classList.toggle("highlighter-icon", mode === "highlight");
      showGlyph(iconElement, icon);
    }
    const labels = this.#button.querySelectorAll("span:not(.menu-caret):not(.tool-icon)");
    const labelElement = labels[labels.length - 1];
    if (labelElement) {
      labelElement.textContent = label;
    }
    this.#button.title = `${label}. Clique novamente para ver outras opções.`;
    for (const item of this.#items) {
      const selected = item.getAttribute("data-highlight-tool") === mode;
      item.classList.toggle("selected", selected);
      item.setAttribute("aria-checked", String(selected));
    }
    this.#separator.hidden = mode !== "highlighterFree";
    this.#smoothing.control.hidden = mode !== "highlighterFree";
  }

  #wire() {
    // The palette's own click handler would select plain text highlighting: the button is handled here alone.
    wireToolMenuButton({
      button: this.#button,
      letter: "h",
      isCurrent: () => globalThis.BriselHighlightExtension?.annotations?.getTool() === this.#rememberedMode,
      activate: () => this.activate(),
    });
    for (const item of this.#items) {
      item.addEventListener("click", (event) => {
        event.preventDefault();
        event.stopPropagation();
        this.activate(item.getAttribute("data-highlight-tool") ?? "");
      });
    }
    wireRangeSetting(this.#smoothing, {
      tool: "highlighterFree",
      shown: (percent) => `${percent}%`,
      settings: (percent) => ({ highlighterSmoothing: percent / 100 }),
    });
  }
}

installToolMenu({
  extension: globalThis.BriselHighlightExtension,
  anchorSelector: '.tool-button[data-tool="highlight"]',
  builtId: "highlightToolMenu",
  build: (anchor) => new HighlighterMenu(document, anchor),
});
