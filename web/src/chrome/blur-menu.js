// The blur tool's button and menu: the button goes into the tool strip right before the eraser, its
// menu holds the intensity slider, and the key "b" makes blur current. The controller loads after this
// module, so `BriselApp` is looked up at the moment of use.
import { blurIntensitySetting, DEFAULT_BLUR_INTENSITY } from "../engine/blur/blur-geometry.js";
import { SETTING_RANGES } from "../engine/tool-preferences.js";
import {
  createMenu,
  createMenuCaret,
  createMenuItem,
  createMenuSeparator,
  createRangeControl,
} from "./menu-elements.js";
import { installToolMenu, toolMenus, wireRangeSetting, wireToolMenuButton } from "./tool-menu-button.js";
import { windowOutputs } from "./window-outputs.js";

const BLUR_STATUS = "Borrar: arraste um retângulo sobre a área que deseja desfocar.";

class BlurMenu {
  #document;

  #button;

  #menu;

  #intensity;

  /**
   * @param {Document} document
   * @param {HTMLElement} eraserButton
   */
  constructor(document, eraserButton) {
    this.#document = document;
    this.#button = this.#createButton();
    eraserButton.before(this.#button);

    this.#menu = createMenu(document, { id: "blurToolMenu", label: "Opções do desfoque" });
    const heading = createMenuItem(document, {
      tag: "div",
      icon: "\u25a7",
      title: "Desfoque por área",
      subtitle: "Arraste sobre o conteúdo",
    });
    heading.style.cursor = "default";
    this.#intensity = createRangeControl(document, {
      caption: "Intensidade",
      inputId: "blurIntensityInput",
      outputId: "blurIntensityOutput",
      ...SETTING_RANGES.blurIntensity,
      value: DEFAULT_BLUR_INTENSITY,
      shown: String(DEFAULT_BLUR_INTENSITY),
    });
    this.#menu.append(heading, createMenuSeparator(document), this.#intensity.control);
    document.body.append(this.#menu);
    toolMenus().register(this.#button, this.#menu);
    this.#wire();
  }

  activate() {
    const app = globalThis.BriselApp;
    const intensity = blurIntensitySetting(app?.getToolSettings("blur")?.blurIntensity);
    this.#intensity.input.value = String(intensity);
    this.#intensity.output.textContent = String(intensity);
    app?.selectTool("blur");
    windowOutputs().setStatus(BLUR_STATUS);
  }

  #createButton() {
    const document = this.#document;
    const button = document.createElement("button");
    button.id = "blurToolButton";
    button.className = "tool-button has-menu";
    button.type = "button";
    button.dataset.tool = "blur";
    button.setAttribute("aria-haspopup", "menu");
    button.title = "Borrar uma área. Clique novamente para ajustar a intensidade.";
    const icon = document.createElement("span");
    icon.className = "tool-icon";
    icon.textContent = "\u25a7";
    const label = document.createElement("span");
    label.className = "tool-label";
    label.textContent = "Borrar";
    button.append(icon, label, createMenuCaret(document));
    return button;
  }

  #wire() {
    wireToolMenuButton({
      button: this.#button,
      letter: "b",
      isCurrent: () => globalThis.BriselBlurExtension?.annotations?.getTool() === "blur",
      activate: () => this.activate(),
    });
    wireRangeSetting(this.#intensity, {
      tool: "blur",
      shown: String,
      settings: (value) => ({ blurIntensity: value }),
    });
  }
}

installToolMenu({
  extension: globalThis.BriselBlurExtension,
  anchorSelector: '.tool-button[data-tool="eraser"]',
  builtId: "blurToolButton",
  build: (anchor) => new BlurMenu(document, anchor),
});
