// Annotation engine at scale: 2,000 pen strokes of 200 points spread over 50 pages.
// Prints the time of one commit (copy for the history + onChange), of an undo, of serialising the draft
// (in node: the same V8 as the page), and of redrawing one page's marks (in Chromium, on the built
// front-end: run `npm run build` first; BRISEL_DIST selects another build folder).
//
//   node bench/engine.js
import { performance } from "node:perf_hooks";

import { AnnotationManager } from "../web/assets/js/annotations.js";
import { serializeAnnotations } from "../web/src/annotations/draft-store.js";
import { launchBrowser } from "../tests/browser/support/browser.js";
import { startStaticServer } from "../tests/browser/support/server.js";

const STROKES = 2000;
const POINTS_PER_STROKE = 200;
const PAGES = 50;
/** One animation frame at 60 Hz: a commit must fit in it. */
const FRAME_MS = 16;
const RUNS = 20;

/** The document as a function, so the browser can build the same records. */
function buildDocument(strokes, pointsPerStroke, pages) {
  let seed = 12345;
  const random = () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
  const map = {};
  for (let stroke = 0; stroke < strokes; stroke++) {
    const key = String(1 + (stroke % pages));
    let x = random();
    let y = random();
    const points = [];
    for (let i = 0; i < pointsPerStroke; i++) {
      x = Math.min(1, Math.max(0, x + (random() - 0.5) * 0.01));
      y = Math.min(1, Math.max(0, y + (random() - 0.5) * 0.01));
      points.push({ x, y });
    }
    (map[key] ??= []).push({
      id: `stroke-${stroke}`,
      type: "pen",
      color: "#2563eb",
      opacity: 0.8,
      thicknessRatio: 0.004,
      smoothing: 0,
      points,
    });
  }
  return map;
}

/** @param {() => void} action @returns {{ median: number, worst: number }} milliseconds */
function timeRuns(action) {
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    action();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], worst: times[times.length - 1] };
}

const format = ({ median, worst }) => `median ${median.toFixed(2)} ms, worst ${worst.toFixed(2)} ms`;

function benchInNode() {
  const document = buildDocument(STROKES, POINTS_PER_STROKE, PAGES);
  let received = null;
  const engine = new AnnotationManager({ onChange: (map) => (received = map) });
  let start = performance.now();
  engine.setDocument(document);
  const load = performance.now() - start;

  const commit = timeRuns(() => engine.commit());
  const undoRedo = timeRuns(() => {
    engine.undo();
    engine.redo();
  });
  let text = "";
  const serialize = timeRuns(() => {
    text = serializeAnnotations(received);
  });
  start = performance.now();
  engine.getAll();
  const getAll = performance.now() - start;
  return { load, commit, undoRedo, serialize, getAll, megabytes: text.length / 1e6 };
}

async function benchRedrawInChromium() {
  const server = await startStaticServer();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 900 }, deviceScaleFactor: 1 });
    await page.goto(server.url);
    await page.waitForFunction(() => globalThis.AnnotationManager);
    return await page.evaluate(
      ({ source, strokes, pointsPerStroke, pages, runs }) => {
        const buildDocument = new Function(`return (${source})`)();
        const shell = document.createElement("div");
        shell.className = "page-shell";
        const [highlightCanvas, textLayer, canvas] = [document.createElement("canvas"), document.createElement("div"), document.createElement("canvas")];
        shell.append(highlightCanvas, textLayer, canvas);
        document.body.append(shell);
        const engine = new globalThis.AnnotationManager({});
        engine.setDocument(buildDocument(strokes, pointsPerStroke, pages));
        // A page of 612 × 792 points at the default zoom of 1.2.
        engine.registerPage(1, canvas, highlightCanvas, textLayer, 734.4, 950.4);
        const times = [];
        for (let run = 0; run < runs; run++) {
          const start = performance.now();
          engine.renderPage(1);
          // Reading a pixel waits for the drawing to be done, not only queued.
          canvas.getContext("2d").getImageData(0, 0, 1, 1);
          times.push(performance.now() - start);
        }
        const commitTimes = [];
        for (let run = 0; run < runs; run++) {
          const start = performance.now();
          engine.commit();
          canvas.getContext("2d").getImageData(0, 0, 1, 1);
          commitTimes.push(performance.now() - start);
        }
        const summary = (list) => {
          list.sort((a, b) => a - b);
          return { median: list[Math.floor(list.length / 2)], worst: list[list.length - 1] };
        };
        return { redraw: summary(times), commitWithRedraw: summary(commitTimes) };
      },
      { source: buildDocument.toString(), strokes: STROKES, pointsPerStroke: POINTS_PER_STROKE, pages: PAGES, runs: RUNS }
    );
  } finally {
    await browser.close().catch(() => {});
    await server.close();
  }
}

const node = benchInNode();
console.log(`engine: ${STROKES} pen strokes of ${POINTS_PER_STROKE} points over ${PAGES} pages (${RUNS} runs each)`);
console.log(`  load (setDocument, one deep copy):      ${node.load.toFixed(1)} ms`);
console.log(`  commit (history copy + onChange):       ${format(node.commit)}`);
console.log(`  undo + redo:                            ${format(node.undoRedo)}`);
console.log(`  getAll:                                 ${node.getAll.toFixed(2)} ms`);
console.log(`  serialize the draft (${node.megabytes.toFixed(1)} MB):           ${format(node.serialize)}`);
const chromium = await benchRedrawInChromium();
console.log(`  redraw one page (40 strokes, Chromium): ${format(chromium.redraw)}`);
console.log(`  commit incl. redraw of that page:       ${format(chromium.commitWithRedraw)}`);
const verdict = node.commit.median < FRAME_MS ? "within" : "OVER";
console.log(`commit ${verdict} one animation frame (${FRAME_MS} ms)`);
