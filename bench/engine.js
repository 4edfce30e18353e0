// Annotation engine at scale: 2,000 pen strokes of 200 points spread over 50 pages.
// Prints the time of one commit (copy for the history + onChange), of an undo, of serialising the draft
// (in node: the same V8 as the page), and of redrawing one page's marks (in Chromium, on the built
// front-end: run `npm run build` first; BRISEL_DIST selects another build folder).
// Then, through the running application (BriselApp with its engine, at device pixel ratio 2):
// - a pen stroke of 60 pointer moves on a page under a page-wide blur box beside the same stroke on
//   the page without marks: median time per move (goal: within one 16 ms frame of the plain page);
// - a finished pen stroke (its commit, which queues the draft) with 200 and 2,000 strokes of 200
//   points in the document (goal: median and worst within one 16 ms frame), and the draft write that follows the
//   frame, timed apart.
// Then the same finished strokes in the real desktop program (built first; skipped without a display),
// whose drafts go to files that the program flushes to disk: the commit, the page's own part of the
// write, the time until the program has the draft on disk, and, while the draft (20 MB at 2,000 strokes)
// is written, the longest the page's script thread was held and the longest gap between frames, beside
// one 16 ms frame (goal: the page goes on drawing frames).
//
//   node bench/engine.js    (with the desktop program: xvfb-run -a dbus-run-session -- node bench/engine.js)
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { setTimeout as delay } from "node:timers/promises";

import { AnnotationManager } from "../web/src/engine/annotation-engine.js";
import { serializeAnnotations } from "../web/src/engine/drafts/draft-store.js";
import { pdfFile, withApp } from "../tests/browser/support/app-harness.js";
import { launchBrowser } from "../tests/browser/support/browser.js";
import { startStaticServer } from "../tests/browser/support/server.js";
import { privateEnvironment, ShellSession } from "../tests/desktop/support/shell.js";
import { makePdf } from "../tests/support/pdf-fixtures.js";
import { blurRecord, point } from "../tests/support/records.js";
import { heaviestFunctions, profileInPage } from "./support/cpu-profile.js";

/** The marked document measured: pen strokes spread over the pages, each run repeated `runs` times. */
const WORKLOAD = Object.freeze({ strokes: 2000, pointsPerStroke: 200, pages: 50, runs: 20 });
/** `BRISEL_PROFILE=prefix` writes Chromium's profile of the finished strokes at 2,000 strokes. */
const PROFILE = process.env.BRISEL_PROFILE;
/** One animation frame at 60 Hz: a commit must fit in it. */
const FRAME_MS = 16;

/**
 * The document as a function, so the browser can build the same records: it runs in the page from its
 * source text, so it uses nothing from outside its own body (not even the shared record builders).
 */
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
  for (let run = 0; run < WORKLOAD.runs; run++) {
    const start = performance.now();
    action();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], worst: times[times.length - 1] };
}

const format = ({ median, worst }) => `median ${median.toFixed(2)} ms, worst ${worst.toFixed(2)} ms`;

function benchInNode() {
  const document = buildDocument(WORKLOAD.strokes, WORKLOAD.pointsPerStroke, WORKLOAD.pages);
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
        const [highlightCanvas, textLayer, canvas] = [
          document.createElement("canvas"),
          document.createElement("div"),
          document.createElement("canvas"),
        ];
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
      { source: buildDocument.toString(), ...WORKLOAD },
    );
  } finally {
    await browser.close().catch(() => {});
    await server.close();
  }
}

/** Pointer moves of the measured stroke. */
const STROKE_MOVES = 60;
/** Strokes finished per measurement of a commit with its autosave. */
const COMMIT_RUNS = 15;

/**
 * In the page: a pen stroke drawn with pointer events on page 1's mark canvas, each event timed until
 * its drawing is done; answers the time of every move and of the release (the commit).
 */
function strokeInPage({ moves, row }) {
  const canvas = document.querySelector('.pdf-page[data-page-number="1"] .annotation-canvas');
  const box = canvas.getBoundingClientRect();
  const at = (x, y) => ({
    clientX: box.left + box.width * x,
    clientY: box.top + box.height * y,
    pointerId: 7,
    bubbles: true,
  });
  const timed = (type, x, y) => {
    const start = performance.now();
    canvas.dispatchEvent(new PointerEvent(type, at(x, y)));
    // Reading a pixel waits for the drawing to be done, not only queued.
    canvas.getContext("2d").getImageData(0, 0, 1, 1);
    return performance.now() - start;
  };
  timed("pointerdown", 0.1, row);
  const times = [];
  for (let i = 1; i <= moves; i++) {
    times.push(timed("pointermove", 0.1 + (0.8 * i) / moves, row + 0.02 * Math.sin(i / 3)));
  }
  const commit = timed("pointerup", 0.9, row);
  // The draft write the commit queued, done here at once and timed: it used to run inside the commit.
  const start = performance.now();
  const { failed } = globalThis.AnnotationStorage.flush();
  const write = performance.now() - start;
  return { moves: times, commit, write, refused: failed.length > 0 };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

async function benchInApp() {
  const source = Buffer.from(await makePdf({ pages: WORKLOAD.pages, text: (n) => `Página ${n}: texto sob o borrão` }));
  return withApp(
    async (app) => {
      await app.chooseFiles([pdfFile("traços.pdf", source)]);
      const { page } = app;
      await page.evaluate(() => BriselApp.selectTool("pen"));
      const engine = "BriselBlurExtension.annotations";
      const setRecords = (map) => page.evaluate(`${engine}.setDocument(${JSON.stringify(map)})`);
      const stroke = (row) => page.evaluate(strokeInPage, { moves: STROKE_MOVES, row });

      await setRecords({});
      const plain = await stroke(0.3);
      await setRecords({
        1: [blurRecord({ id: "veil", start: point(0, 0), end: point(1, 1) })],
      });
      const underBlur = await stroke(0.3);

      const commits = {};
      for (const strokes of [200, 2000]) {
        await setRecords(buildDocument(strokes, WORKLOAD.pointsPerStroke, WORKLOAD.pages));
        const times = [];
        const writes = [];
        let refused = false;
        const finishStrokes = async () => {
          for (let run = 0; run < COMMIT_RUNS; run++) {
            const result = await stroke(0.2 + run * 0.04);
            times.push(result.commit);
            writes.push(result.write);
            refused ||= result.refused;
          }
        };
        if (PROFILE && strokes === 2000) {
          const profile = await profileInPage(page, `${PROFILE}-commits-${strokes}.cpuprofile`, finishStrokes);
          for (const { name, ms } of heaviestFunctions(profile, 15)) {
            console.log(`  profile of the finished strokes: ${ms.toFixed(1).padStart(8)} ms  ${name}`);
          }
        } else {
          await finishStrokes();
        }
        const stored = await page.evaluate(() => {
          const key = Object.keys(localStorage).find((name) => name.startsWith("brisel-pdf-leve:v1:"));
          return key ? localStorage.getItem(key).length : 0;
        });
        commits[strokes] = { times, writes, stored, refused };
      }
      return { plain: median(plain.moves), underBlur: median(underBlur.moves), commits };
    },
    { viewport: { width: 1200, height: 900 }, deviceScaleFactor: 2 },
  );
}

const node = benchInNode();
console.log(
  `engine: ${WORKLOAD.strokes} pen strokes of ${WORKLOAD.pointsPerStroke} points over ${WORKLOAD.pages} pages (${WORKLOAD.runs} runs each)`,
);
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

const inApp = await benchInApp();
console.log(`through the application, device pixel ratio 2:`);
console.log(
  `  pen stroke of ${STROKE_MOVES} moves, page without marks:      median ${inApp.plain.toFixed(2)} ms per move`,
);
console.log(
  `  the same under a page-wide blur box:          median ${inApp.underBlur.toFixed(2)} ms per move (${(inApp.underBlur - inApp.plain).toFixed(2)} ms more; goal: under ${FRAME_MS})`,
);
for (const [strokes, { times, writes, stored, refused }] of Object.entries(inApp.commits)) {
  const draft = refused ? "the browser refused the draft" : `draft ${(stored / 1e6).toFixed(1)} M characters`;
  console.log(
    `  finished stroke (commit, draft queued), ${strokes} strokes: median ${median(times).toFixed(2)} ms, worst ${Math.max(...times).toFixed(2)} ms; one frame ${FRAME_MS} ms: ${(median(times) / FRAME_MS).toFixed(2)} / ${(Math.max(...times) / FRAME_MS).toFixed(2)} of it (goal: at most 1) (${draft})`,
  );
  console.log(
    `    the draft write after the frame (inside the commit until now): median ${median(writes).toFixed(2)} ms; both together ${median(times.map((time, i) => time + writes[i])).toFixed(2)} ms`,
  );
}

/**
 * In the page of the desktop program: a finished stroke, then the draft write it queued, followed until
 * the program has it on disk. Meanwhile two watches tell how long the page's script thread was held
 * from the start of the write on: a 4 ms interval timer (its longest drift) and animation frames (the
 * longest gap between two; frames also stop when the browser view's messages are held up, which the timer
 * does not see).
 */
const STROKE_AND_LAND_IN_PAGE = `
  const strokeInPage = ${strokeInPage.toString()};
  const watch = { interval: 0, frames: 0 };
  let lastTick = performance.now();
  const timer = setInterval(() => {
    const now = performance.now();
    watch.interval = Math.max(watch.interval, now - lastTick - 4);
    lastTick = now;
  }, 4);
  let lastFrame = performance.now();
  let watching = true;
  const frame = () => {
    const now = performance.now();
    watch.frames = Math.max(watch.frames, now - lastFrame);
    lastFrame = now;
    if (watching) {
      requestAnimationFrame(frame);
    }
  };
  requestAnimationFrame(frame);
  // Both watches running and a frame shown before the stroke; what the stroke itself holds is its commit.
  await new Promise((resolve) => setTimeout(resolve, 100));
  const result = strokeInPage(args[0]);
  // Watched from the start of the write on: the page's own part of it, synchronous, holds the thread too.
  const start = performance.now();
  Object.assign(watch, { interval: 0, frames: 0 });
  lastTick = start - result.write;
  lastFrame = start - result.write;
  const { failed } = await AnnotationStorage.settle();
  const landed = performance.now() - start;
  // The frame after the landing closes the last gap.
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  watching = false;
  clearInterval(timer);
  return {
    ...result,
    landed,
    heldByTimer: watch.interval,
    longestFrameGap: watch.frames,
    refused: result.refused || failed.length > 0,
  };`;

/** The desktop program started on `pdf`, once the PDF shows, with the pen chosen. */
async function programShowing(environment, pdf) {
  const session = await ShellSession.start({ env: environment.env, args: [pdf] });
  try {
    await session.waitFor(
      "return document.querySelector('.pdf-page.is-rendered') !== null && document.getElementById('loadingOverlay').hidden;",
      { what: "the PDF shown", timeoutMs: 90_000 },
    );
    await session.evaluate(`BriselApp.selectTool("pen"); return true;`);
    return session;
  } catch (error) {
    await session.close();
    throw error;
  }
}

/** Pauses before the first stroke after a restart: a reader looks at the page before drawing on it. */
const LOOK_BEFORE_DRAWING_MS = 1500;

async function benchInDesktopProgram() {
  const environment = privateEnvironment();
  const pdf = join(environment.home, "traços.pdf");
  writeFileSync(pdf, await makePdf({ pages: WORKLOAD.pages, text: (n) => `Página ${n}` }));
  try {
    const results = {};
    const session = await programShowing(environment, pdf);
    try {
      for (const strokes of [200, 2000]) {
        await session.evaluate(
          // Inlined: the program's page policy refuses to evaluate strings.
          `const buildDocument = ${buildDocument.toString()};
          BriselBlurExtension.annotations.setDocument(buildDocument(args[0], args[1], args[2]));
          return true;`,
          [strokes, WORKLOAD.pointsPerStroke, WORKLOAD.pages],
          { timeoutMs: 120_000 },
        );
        const runs = [];
        for (let run = 0; run < COMMIT_RUNS; run++) {
          runs.push(
            await session.evaluate(STROKE_AND_LAND_IN_PAGE, [{ moves: STROKE_MOVES, row: 0.2 + run * 0.04 }], {
              timeoutMs: 120_000,
            }),
          );
        }
        runs[0].draftLength = await session.evaluate(
          "return JSON.stringify({ version: 2, annotations: BriselBlurExtension.annotations.getAll() }).length;",
        );
        results[strokes] = runs;
      }
    } finally {
      await session.close();
    }
    // The last draft, on disk, opens with the PDF at each restart: its first write after the open, with
    // the stroke drawn at once and after a look at the page.
    const reopened = {};
    for (const [name, pauseMs] of [
      ["at once", 0],
      [`${LOOK_BEFORE_DRAWING_MS} ms after the open`, LOOK_BEFORE_DRAWING_MS],
    ]) {
      const again = await programShowing(environment, pdf);
      try {
        await delay(pauseMs);
        reopened[name] = await again.evaluate(STROKE_AND_LAND_IN_PAGE, [{ moves: STROKE_MOVES, row: 0.9 }], {
          timeoutMs: 120_000,
        });
      } finally {
        await again.close();
      }
    }
    return { results, reopened };
  } finally {
    environment.dispose();
  }
}

if (process.env.DISPLAY) {
  const desktop = await benchInDesktopProgram();
  console.log("in the desktop program (drafts flushed to disk by the program):");
  for (const [strokes, [first, ...runs]] of Object.entries(desktop.results)) {
    const of = (name) => runs.map((run) => run[name]);
    const refused = [first, ...runs].some((run) => run.refused) ? " (a write FAILED)" : "";
    const draft = `${(first.draftLength / 1e6).toFixed(1)} MB draft`;
    console.log(
      `  finished stroke, ${strokes} strokes: commit median ${median(of("commit")).toFixed(2)} ms, worst ${Math.max(...of("commit")).toFixed(2)} ms (goal: under ${FRAME_MS})${refused}`,
    );
    console.log(
      `    the write of the ${draft}: the page's part median ${median(of("write")).toFixed(2)} ms; on disk after median ${median(of("landed")).toFixed(1)} ms`,
    );
    console.log(
      `    page thread held while it is written (4 ms timer's drift): median ${median(of("heldByTimer")).toFixed(1)} ms, worst ${Math.max(...of("heldByTimer")).toFixed(1)} ms; one frame ${FRAME_MS} ms`,
    );
    console.log(
      `    longest gap between frames meanwhile: median ${median(of("longestFrameGap")).toFixed(1)} ms, worst ${Math.max(...of("longestFrameGap")).toFixed(1)} ms`,
    );
    console.log(
      `    first write after the records were set in the engine directly (no preparation: every record serialised, every page crossing to the writer): the page's part ${first.write.toFixed(1)} ms, timer's drift ${first.heldByTimer.toFixed(1)} ms, frame gap ${first.longestFrameGap.toFixed(1)} ms`,
    );
  }
  for (const [when, run] of Object.entries(desktop.reopened)) {
    console.log(
      `  program restarted on the last draft, first stroke drawn ${when}: commit ${run.commit.toFixed(1)} ms; the write: the page's part ${run.write.toFixed(1)} ms, timer's drift ${run.heldByTimer.toFixed(1)} ms, frame gap ${run.longestFrameGap.toFixed(1)} ms; on disk after ${run.landed.toFixed(0)} ms${run.refused ? " (the write FAILED)" : ""}`,
    );
  }
  console.log(
    `  load average at the end: ${loadavg()
      .map((load) => load.toFixed(2))
      .join(", ")}`,
  );
} else {
  console.log("the desktop program: skipped (no display; run under xvfb-run -a dbus-run-session)");
}
