/**
 * The annotation tools as the tool strip presents them: group, icon, label and status text of each tool,
 * the three tool groups, and which appearance controls each tool shows.
 */

import { SETTING_RANGES } from "../engine/tool-preferences.js";

/**
 * @typedef {Object} ToolDefinition
 * @property {"pen"|"line"|"shape"|null} group the group whose button stands for the tool
 * @property {string|null} owner the tool whose button stands for it (the highlighter modes)
 * @property {string} icon glyph shown on a group button
 * @property {string} label name shown on a group button
 * @property {string} status text for the status line when the tool becomes current
 */

/** @type {(group: ToolDefinition["group"], owner: string|null, icon: string, label: string, status: string) => ToolDefinition} */
const tool = (group, owner, icon, label, status) => Object.freeze({ group, owner, icon, label, status });

/** Every tool, in the order the system lists them. @type {Readonly<Record<string, ToolDefinition>>} */
export const TOOL_DEFINITIONS = Object.freeze({
  select: tool(null, null, "\u2196", "Selecionar", "Selecionar texto e rolar o documento."),
  highlight: tool(null, null, "", "Marca-texto", "Marca-texto: selecione um trecho com o mouse."),
  highlighterLine: tool(
    null,
    "highlight",
    "\u2501",
    "Faixa reta",
    "Marca-texto reto: arraste do início ao fim da faixa.",
  ),
  highlighterFree: tool(
    null,
    "highlight",
    "\u3030",
    "Marca livre",
    "Marca-texto livre: mantenha pressionado e desenhe sobre a página.",
  ),
  pen: tool("pen", null, "\u270e", "Lápis", "Lápis livre: arraste para desenhar."),
  penSmooth: tool("pen", null, "\u3030", "Lápis suave", "Lápis suave: o traço será estabilizado automaticamente."),
  line: tool("line", null, "\u2571", "Linha", "Linha reta: arraste do início ao fim."),
  arrow: tool("line", null, "\u2192", "Seta", "Seta: arraste da origem até a ponta."),
  doubleArrow: tool("line", null, "\u2194", "Seta dupla", "Seta dupla: arraste entre as duas extremidades."),
  dashedLine: tool("line", null, "\u2504", "Tracejada", "Linha tracejada: arraste do início ao fim."),
  rectangle: tool("shape", null, "\u25ad", "Retângulo", "Retângulo: arraste para delimitar a área."),
  ellipse: tool("shape", null, "\u25cb", "Elipse", "Elipse: arraste para delimitar a área."),
  filledRectangle: tool(
    "shape",
    null,
    "\u25b0",
    "Retângulo cheio",
    "Retângulo preenchido: arraste para delimitar a área.",
  ),
  filledEllipse: tool("shape", null, "\u25cf", "Elipse cheia", "Elipse preenchida: arraste para delimitar a área."),
  blur: tool(null, null, "\u25a7", "Borrar", "Borrar: arraste um retângulo sobre a área que deseja desfocar."),
  eraser: tool(
    null,
    null,
    "\u232b",
    "Borracha",
    "Borracha: mantenha o mouse pressionado e arraste sobre as marcações.",
  ),
});

/** The tools of the line group; their records are drawn as lines. */
export const LINE_TYPES = Object.freeze(new Set(["line", "arrow", "doubleArrow", "dashedLine"]));

/**
 * @typedef {Object} ToolGroup
 * @property {"pen"|"line"|"shape"} key
 * @property {string} buttonId
 * @property {string} menuId
 * @property {readonly string[]} members in menu order
 * @property {string} startVariant
 */

/** The three tool groups, in the order their menus are registered. @type {readonly ToolGroup[]} */
export const TOOL_GROUPS = Object.freeze(
  [
    {
      key: "pen",
      buttonId: "penToolButton",
      menuId: "penToolMenu",
      members: ["pen", "penSmooth"],
      startVariant: "penSmooth",
    },
    {
      key: "line",
      buttonId: "lineToolButton",
      menuId: "lineToolMenu",
      members: ["line", "arrow", "doubleArrow", "dashedLine"],
      startVariant: "line",
    },
    {
      key: "shape",
      buttonId: "shapeToolButton",
      menuId: "shapeToolMenu",
      members: ["rectangle", "ellipse", "filledRectangle", "filledEllipse"],
      startVariant: "rectangle",
    },
  ].map((group) => Object.freeze(group)),
);

/**
 * Which appearance controls a tool shows in the tool strip; the one size slider has a settings key,
 * a caption and a range.
 * @typedef {Object} ToolAppearance
 * @property {boolean} color
 * @property {boolean} opacity
 * @property {"thickness"|"highlighterWidth"|"eraserSize"} [sizeKey]
 * @property {string} [sizeLabel]
 * @property {number} [min]
 * @property {number} [max]
 */

const COLORED = { color: true, opacity: true };
const { thickness, highlighterWidth, eraserSize } = SETTING_RANGES;
const STROKE = Object.freeze({ ...COLORED, sizeKey: "thickness", sizeLabel: "Espessura", ...thickness });
const OUTLINE = Object.freeze({ ...COLORED, sizeKey: "thickness", sizeLabel: "Contorno", ...thickness });
const HIGHLIGHTER = Object.freeze({
  ...COLORED,
  sizeKey: "highlighterWidth",
  sizeLabel: "Largura",
  ...highlighterWidth,
});
const FILL = Object.freeze({ ...COLORED });

/** Appearance controls per tool; the selection and blur tools have none in the strip. @type {Readonly<Record<string, ToolAppearance>>} */
export const TOOL_APPEARANCE = Object.freeze({
  highlight: FILL,
  highlighterLine: HIGHLIGHTER,
  highlighterFree: HIGHLIGHTER,
  pen: STROKE,
  penSmooth: STROKE,
  line: STROKE,
  arrow: STROKE,
  doubleArrow: STROKE,
  dashedLine: STROKE,
  rectangle: OUTLINE,
  ellipse: OUTLINE,
  filledRectangle: FILL,
  filledEllipse: FILL,
  eraser: Object.freeze({ color: false, opacity: false, sizeKey: "eraserSize", sizeLabel: "Tamanho", ...eraserSize }),
});

/**
 * @param {string} toolId
 * @returns {ToolDefinition|null} the tool's entry; null for identifiers outside the table
 */
export function toolDefinition(toolId) {
  return Object.hasOwn(TOOL_DEFINITIONS, toolId) ? TOOL_DEFINITIONS[toolId] : null;
}

/**
 * @param {string} toolId
 * @returns {ToolAppearance|null}
 */
export function toolAppearance(toolId) {
  return Object.hasOwn(TOOL_APPEARANCE, toolId) ? TOOL_APPEARANCE[toolId] : null;
}
