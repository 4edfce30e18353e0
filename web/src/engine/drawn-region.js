// Where on a page a change of its records paints, so that a redraw clears and draws only there: a
// finished stroke on a page of forty long strokes drew every one of them again, which took longer than
// a frame. Records of the pointer tools have a box (their points grown by their width and a margin);
// the others (text highlights, comments) count as painting anywhere, and a change to them redraws the
// page whole.

import { drawingBounds } from "./geometry.js";
import { markTypeOf } from "./mark-types.js";

/** @typedef {import("./records.js").Annotation} Annotation */
/** @typedef {{ x: number, y: number, width: number, height: number }} Box CSS px */

/**
 * The box of each frozen record at the page size it was measured for: a frozen record never changes.
 * @type {WeakMap<object, { cssWidth: number, cssHeight: number, box: Box | null }>}
 */
const boxes = new WeakMap();

/**
 * The smallest box holding both boxes; either may be missing.
 * @param {Box | null | undefined} a
 * @param {Box | null | undefined} b
 * @returns {Box | null}
 */
export function unionBox(a, b) {
  if (!a || !b) {
    return a ?? b ?? null;
  }
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return {
    x,
    y,
    width: Math.max(a.x + a.width, b.x + b.width) - x,
    height: Math.max(a.y + a.height, b.y + b.height) - y,
  };
}

/** @param {Box} a @param {Box} b */
export function boxesMeet(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

/**
 * Where a record may paint on a page of the given size, CSS px; null when that is not known (a record
 * of a type without pointer input, or without points).
 * @param {Annotation} record
 * @param {number} cssWidth
 * @param {number} cssHeight
 * @returns {Box | null}
 */
export function recordBox(record, cssWidth, cssHeight) {
  if (typeof record !== "object" || record === null || !markTypeOf(record.type)?.begin) {
    return null;
  }
  const kept = boxes.get(record);
  if (kept && kept.cssWidth === cssWidth && kept.cssHeight === cssHeight) {
    return kept.box;
  }
  const box = drawingBounds(record, cssWidth, cssHeight);
  if (Object.isFrozen(record)) {
    boxes.set(record, { cssWidth, cssHeight, box });
  }
  return box;
}

/**
 * The region that differs between a page drawn with `drawn` and the same page with `records`: the boxes
 * of the records only one of the lists holds. Null when it cannot be bounded (such a record has no box,
 * or the records both hold stand in another order): the page is then drawn whole.
 * @param {readonly Annotation[]} drawn
 * @param {readonly Annotation[]} records
 * @param {number} cssWidth
 * @param {number} cssHeight
 * @returns {{ region: Box | null } | null} a null region when nothing differs
 */
export function changedRegion(drawn, records, cssWidth, cssHeight) {
  const inDrawn = new Set(drawn);
  const inRecords = new Set(records);
  const keptBefore = drawn.filter((record) => inRecords.has(record));
  const keptAfter = records.filter((record) => inDrawn.has(record));
  if (keptBefore.length !== keptAfter.length || keptBefore.some((record, i) => record !== keptAfter[i])) {
    return null;
  }
  /** @type {Box | null} */
  let region = null;
  for (const record of [...drawn.filter((r) => !inRecords.has(r)), ...records.filter((r) => !inDrawn.has(r))]) {
    const box = recordBox(record, cssWidth, cssHeight);
    if (!box) {
      return null;
    }
    region = unionBox(region, box);
  }
  return { region };
}
