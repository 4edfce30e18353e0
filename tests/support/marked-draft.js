// A stored draft with marks on many pages, for the long-document test and the scroll benchmark.

import { highlightRecord, twoPointRecord } from "./records.js";

/**
 * A red line across the middle of the page and a highlight band near its top, on every `every`th page.
 * @param {{ pages: number, every: number }} options
 * @returns {{ version: number, annotations: Record<number, object[]> }} the draft as the application stores it
 */
export function markedDraft({ pages, every }) {
  const annotations = {};
  for (let pageNumber = every; pageNumber <= pages; pageNumber += every) {
    annotations[pageNumber] = [
      twoPointRecord("line", { id: `l${pageNumber}`, color: "#dc2626", thicknessRatio: 0.01 }),
      highlightRecord({ id: `h${pageNumber}`, opacity: 0.5 }),
    ];
  }
  return { version: 2, annotations };
}
