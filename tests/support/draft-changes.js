// A run of changes to a document's records, each a step the stored draft must follow: strokes added,
// replaced, removed and reordered, pages emptied, removed and added out of order.
import { penRecord, point } from "./records.js";

const pen = (id, x) => penRecord({ id, points: [point(x, 0.5), point(x + 0.1, 0.6)] });

/** The records before the first step. */
export const firstDraft = () => ({ 1: [pen("a", 0.1), pen("b", 0.2)], 2: [pen("c", 0.3)] });

/** @type {Array<[string, (map: object) => object]>} each step's name and the records it makes of the last */
export const draftChanges = [
  ["first write", (map) => map],
  ["a stroke added at the end", (map) => ({ ...map, 1: [...map[1], pen("d", 0.4)] })],
  ["the first record replaced", (map) => ({ ...map, 1: [pen("a", 0.9), ...map[1].slice(1)] })],
  ["a record removed from the middle", (map) => ({ ...map, 1: [map[1][0], ...map[1].slice(2)] })],
  ["the same records in another order", (map) => ({ ...map, 1: [...map[1]].reverse() })],
  ["a page emptied", (map) => ({ ...map, 2: [] })],
  ["a page removed", (map) => ({ 1: map[1] })],
  ["pages added out of order", (map) => ({ 12: [pen("e", 0.5)], ...map, 4: [pen("f", 0.6)] })],
  ["a record replaced on one page only", (map) => ({ ...map, 4: [pen("f", 0.7)] })],
  ["a list with a hole and a plain record", (map) => ({ ...map, 3: [null, { id: "x", type: "pen" }] })],
];
