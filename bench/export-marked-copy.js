// Writing a marked copy of a large marked document: time and size of the copy.
// Usage: node bench/export-marked-copy.js
import { performance } from "node:perf_hooks";
import { writeMarkedCopy } from "../web/src/export/marked-copy.js";
import { makePdf } from "../tests/support/pdf-fixtures.js";

const PAGES = 100;
const STROKES = 2000;
const POINTS_PER_STROKE = 60;
const RUNS = 3;

/** Pen strokes, highlights, shapes and comments spread over the pages. */
function markedDocument() {
  /** @type {Record<string, any[]>} */
  const annotations = {};
  for (let i = 0; i < STROKES; i++) {
    const key = String((i % PAGES) + 1);
    const points = Array.from({ length: POINTS_PER_STROKE }, (_, j) => ({
      x: 0.1 + (0.8 * j) / POINTS_PER_STROKE,
      y: 0.2 + 0.6 * ((i * 7919) % 1000) / 1000 + 0.02 * Math.sin(j / 4),
    }));
    const kinds = [
      { type: "pen", color: "#d92d20", opacity: 0.9, thicknessRatio: 0.004, points },
      { type: "highlight", color: "#ffd84d", opacity: 0.45, rects: [{ x: 0.1, y: points[0].y, width: 0.5, height: 0.02 }] },
      { type: "highlighterFree", color: "#ffd84d", opacity: 0.45, widthRatio: 0.02, points },
      { type: "arrow", color: "#2563eb", opacity: 1, thicknessRatio: 0.003, start: points[0], end: points[10] },
      { type: "comment", rects: [{ x: 0.1, y: points[0].y, width: 0.3, height: 0.02 }], text: "trecho", comment: `nota ${i}` },
    ];
    (annotations[key] ??= []).push({ id: String(i), ...kinds[i % kinds.length] });
  }
  return annotations;
}

const source = await makePdf({ pages: PAGES });
const annotations = markedDocument();
const renderPageImage = () => Promise.reject(new Error("no blur boxes here"));
const times = [];
let size = 0;
for (let run = 0; run < RUNS; run++) {
  const start = performance.now();
  const copy = await writeMarkedCopy({ bytes: source, annotations, renderPageImage });
  times.push(performance.now() - start);
  size = copy.length;
}
times.sort((a, b) => a - b);
console.log(`marked copy: ${PAGES} pages, ${STROKES} records (${POINTS_PER_STROKE}-point strokes)`);
console.log(`  median ${times[Math.floor(RUNS / 2)].toFixed(0)} ms over ${RUNS} runs (best ${times[0].toFixed(0)} ms)`);
console.log(`  source ${(source.length / 1024).toFixed(0)} KiB, copy ${(size / 1024).toFixed(0)} KiB`);
