// The table of mark types: for each record type, everything the engine and the marked-copy writer do
// with it, in one entry. The engine's own families are registered here; the extension modules register
// theirs when they load. Pointer input, drawing, hit testing and the writer look a type up here and
// never switch on it themselves.

import { COMMENT_MARK } from "./comments/comment.js";
import { LINE_MARKS } from "./lines/lines.js";
import { SHAPE_MARKS } from "./shapes/shapes.js";
import { PEN_MARK } from "./strokes/pen.js";
import { TEXT_HIGHLIGHT_MARK } from "./text-highlights/text-highlight.js";

/** @typedef {import("./geometry.js").NormalizedPoint} NormalizedPoint */
/** @typedef {import("./records.js").Annotation} Annotation */
/** @typedef {import("./annotation-engine.js").AnnotationPageView} AnnotationPageView */

/**
 * What a new record is made from at pointer down.
 * @typedef {Object} BeginInput
 * @property {string} tool the current tool, one of the entry's `tools`
 * @property {NormalizedPoint} point the first point, page-normalised
 * @property {Record<string, any>} settings the engine's settings
 * @property {AnnotationPageView} view the page the stroke begins on
 */

/**
 * The drawing values the writer works out for a record before its PDF paint (see export/marked-copy.js).
 * @typedef {Object} PdfStyle
 * @property {{ color: [number, number, number], opacity: number }} paint normal blend
 * @property {{ color: [number, number, number], opacity: number, blendMode: string }} marker multiplied
 *   into the page, like a marker on paper
 * @property {number} width stroke width in points
 */

/**
 * One record type. A type made by a pointer tool has `tools` and the four stroke steps; a type made
 * another way (from a text selection) has none of them.
 * @typedef {Object} MarkType
 * @property {string} type the record type
 * @property {readonly string[]} [tools] the pointer tools that make it
 * @property {(input: BeginInput) => Record<string, any>} [begin] the record in progress without its `id`
 *   and `pageNumber`, starting with its `type`
 * @property {(record: Annotation, point: NormalizedPoint) => void} [extend] a pointer move: changes the
 *   record in progress in place (it is the engine's own)
 * @property {(record: Annotation) => Annotation} [finish] the record to store, from the one that ended
 * @property {(record: Annotation) => boolean} [storable] whether a finished record is worth keeping
 * @property {(record: Annotation, point: NormalizedPoint, extraTolerance: number) => boolean} hitTest
 *   whether the record lies at a page-normalised point; records without their geometry are never found
 * @property {(view: AnnotationPageView, record: Annotation) => void} paint draws the record on the page's
 *   canvases (CSS px); the record in progress is told by its `pageNumber`
 * @property {(marks: import("../export/marked-copy.js").PageMarks, record: Annotation, style: PdfStyle) => (void | Promise<void>)} paintPdf
 *   draws the record into its page of the marked copy
 */

/** @type {Map<string, MarkType>} */
const byType = new Map();
/** @type {Map<string, MarkType>} */
const byTool = new Map();

/**
 * Adds a type to the table, or replaces the entry of the same type.
 * @param {MarkType} entry
 */
export function registerMarkType(entry) {
  byType.set(entry.type, entry);
  for (const tool of entry.tools ?? []) {
    byTool.set(tool, entry);
  }
}

/**
 * @param {unknown} type
 * @returns {MarkType | undefined}
 */
export function markTypeOf(type) {
  return typeof type === "string" ? byType.get(type) : undefined;
}

/**
 * The type a pointer tool makes.
 * @param {unknown} tool
 * @returns {MarkType | undefined}
 */
export function markTypeForTool(tool) {
  return typeof tool === "string" ? byTool.get(tool) : undefined;
}

/**
 * Whether a record lies at a page-normalised point; records of unknown types are never found.
 * @param {Annotation} record
 * @param {NormalizedPoint} point
 * @param {number} [extraTolerance] the eraser's radius, or the reach of a comment click
 * @returns {boolean}
 */
export function hitTestRecord(record, point, extraTolerance = 0) {
  if (typeof record !== "object" || record === null) {
    return false;
  }
  return markTypeOf(record.type)?.hitTest(record, point, extraTolerance) ?? false;
}

for (const entry of [PEN_MARK, ...LINE_MARKS, ...SHAPE_MARKS, TEXT_HIGHLIGHT_MARK, COMMENT_MARK]) {
  registerMarkType(entry);
}
