// A stored draft with marks on many pages, for the long-document test and the scroll benchmark.

/**
 * A red line across the middle of the page and a highlight band near its top, on every `every`th page.
 * @param {{ pages: number, every: number }} options
 * @returns {{ version: number, annotations: Record<number, object[]> }} the draft as the application stores it
 */
export function markedDraft({ pages, every }) {
  const annotations = {};
  for (let pageNumber = every; pageNumber <= pages; pageNumber += every) {
    annotations[pageNumber] = [
      {
        id: `l${pageNumber}`,
        type: "line",
        color: "#dc2626",
        opacity: 1,
        thicknessRatio: 0.01,
        start: { x: 0.1, y: 0.5 },
        end: { x: 0.9, y: 0.5 },
      },
      {
        id: `h${pageNumber}`,
        type: "highlight",
        color: "#ffd84d",
        opacity: 0.5,
        rects: [{ x: 0.1, y: 0.2, width: 0.6, height: 0.05 }],
        text: "",
      },
    ];
  }
  return { version: 2, annotations };
}
