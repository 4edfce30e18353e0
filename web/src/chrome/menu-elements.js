/** Builders of the parts of a tool menu made in script: the menu, its items, separators and sliders. */
import { showGlyph } from "./glyph-icons.js";

/**
 * @param {Document} document
 * @param {string} tag
 * @param {{ className?: string, id?: string, text?: string, attributes?: Record<string, string> }} [options]
 * @returns {HTMLElement}
 */
function element(document, tag, { className, id, text, attributes = {} } = {}) {
  const node = document.createElement(tag);
  if (className) {
    node.className = className;
  }
  if (id) {
    node.id = id;
  }
  if (text !== undefined) {
    node.textContent = text;
  }
  for (const [name, value] of Object.entries(attributes)) {
    node.setAttribute(name, value);
  }
  return node;
}

/**
 * A hidden, empty menu.
 * @param {Document} document
 * @param {{ id: string, label: string }} options
 */
export function createMenu(document, { id, label }) {
  const menu = element(document, "div", {
    className: "tool-menu",
    id,
    attributes: { role: "menu", "aria-label": label },
  });
  menu.hidden = true;
  return menu;
}

/**
 * A menu row with an icon chip, a title and a subtitle.
 * @param {Document} document
 * @param {{ tag?: "button"|"div", icon: string, title: string, subtitle: string, attributes?: Record<string, string> }} options
 */
export function createMenuItem(document, { tag = "button", icon, title, subtitle, attributes = {} }) {
  const item = element(document, tag, { className: "tool-menu-item", attributes });
  if (tag === "button") {
    item.setAttribute("type", "button");
  }
  const text = element(document, "span", { className: "menu-option-text" });
  text.append(element(document, "strong", { text: title }), element(document, "small", { text: subtitle }));
  const iconElement = element(document, "span", { className: "menu-option-icon" });
  showGlyph(iconElement, icon);
  item.append(iconElement, text);
  return item;
}

/**
 * @param {Document} document
 * @param {string} [id]
 */
export function createMenuSeparator(document, id) {
  return element(document, "div", { className: "tool-menu-separator", id, attributes: { role: "separator" } });
}

/**
 * A captioned slider with an output that shows its value.
 * @param {Document} document
 * @param {{ id?: string, caption: string, inputId: string, outputId: string, min: number, max: number, value: number, shown: string }} options
 * @returns {{ control: HTMLElement, input: HTMLInputElement, output: HTMLOutputElement }}
 */
export function createRangeControl(document, { id, caption, inputId, outputId, min, max, value, shown }) {
  const control = element(document, "div", { className: "menu-range-control", id });
  const captionRow = element(document, "span", { className: "menu-range-caption" });
  const output = /** @type {HTMLOutputElement} */ (
    element(document, "output", { id: outputId, text: shown, attributes: { for: inputId } })
  );
  captionRow.append(element(document, "label", { text: caption, attributes: { for: inputId } }), output);
  const input = /** @type {HTMLInputElement} */ (
    element(document, "input", {
      id: inputId,
      attributes: { type: "range", min: String(min), max: String(max), value: String(value) },
    })
  );
  control.append(captionRow, input);
  return { control, input, output };
}

/**
 * A menu caret, appended last to a menu button.
 * @param {Document} document
 */
export function createMenuCaret(document) {
  return element(document, "span", { className: "menu-caret", text: "\u2304", attributes: { "aria-hidden": "true" } });
}
