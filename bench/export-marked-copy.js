// Writing a marked copy of a large marked document: time and size of the copy.
//
// In node: the writer alone on a 100-page document with 2,000 records.
// In Chromium, through the running application (BriselApp with its engine and viewer, the real
// `PdfExporter.export()` with the save channel answered at once): a 300-page document with a few hundred
// records of every kind, with and without 10 page-wide blur boxes, beside pdf-lib's own load and save of
// the same file in the same page (goals: at most 1.5x, and 3x with the blur boxes). Needs the built
// front-end (`npm run build`); BRISEL_DIST selects another build folder. BRISEL_PROFILE=prefix
// writes Chromium's profiles of both copies (prefix-marks.cpuprofile, prefix-blur.cpuprofile) and lists
// their heaviest functions; build with `--minify false` to read their names. BRISEL_RUNS sets the number
// of runs in the page (3 by default); BRISEL_PAGE_ONLY=1 leaves out the run in node.
//
// Usage: node bench/export-marked-copy.js
import { performance } from "node:perf_hooks";

import { writeMarkedCopy } from "../web/src/export/marked-copy.js";
import { makePdf } from "../tests/support/pdf-fixtures.js";
import {
  blurRecord,
  commentRecord,
  highlighterRecord,
  highlightRecord,
  penRecord,
  point,
  rect,
  twoPointRecord,
} from "../tests/support/records.js";
import { pdfFile, withApp } from "../tests/browser/support/app-harness.js";
import { viewerPages } from "../tests/support/shown-pages.js";
import { heaviestFunctions, profileInPage } from "./support/cpu-profile.js";

const PAGES = 100;
const STROKES = 2000;
const POINTS_PER_STROKE = 60;
const RUNS = 3;

const PAGE_PAGES = 300;
const PAGE_RECORDS = 350;
const PAGE_BLUR_BOXES = 10;
/** Runs in the page; BRISEL_RUNS sets more on a busy machine. */
const PAGE_RUNS = Number(process.env.BRISEL_RUNS) || 3;
/** Functions listed from each profile. */
const PROFILE_ROWS = 25;

/**
 * `count` records of every kind, cycling through the kinds, spread over `pages` pages.
 * @param {number} count
 * @param {number} pages
 * @param {number} points points of each pen and free highlighter stroke
 */
function markedDocument(count, pages, points) {
  /** @type {Record<string, any[]>} */
  const annotations = {};
  for (let i = 0; i < count; i++) {
    const key = String((i % pages) + 1);
    const line = Array.from({ length: points }, (_, j) => ({
      x: 0.1 + (0.8 * j) / points,
      y: 0.2 + (0.6 * ((i * 7919) % 1000)) / 1000 + 0.02 * Math.sin(j / 4),
    }));
    const [start, end] = [line[0], line[Math.min(10, points - 1)]];
    const below = { x: end.x, y: end.y + 0.1 };
    const kinds = [
      penRecord({ color: "#d92d20", opacity: 0.9, points: line }),
      highlightRecord({ opacity: 0.45, rects: [rect(0.1, start.y, 0.5, 0.02)] }),
      highlighterRecord("highlighterFree", { points: line }),
      highlighterRecord("highlighterLine", { color: "#a3e635", start, end }),
      twoPointRecord("arrow", { color: "#2563eb", start, end }),
      twoPointRecord("doubleArrow", { color: "#2563eb", start, end }),
      twoPointRecord("dashedLine", { color: "#111827", start, end }),
      twoPointRecord("line", { color: "#111827", opacity: 0.7, start, end }),
      twoPointRecord("rectangle", { color: "#dc2626", start, end: below }),
      twoPointRecord("filledRectangle", { color: "#16a34a", opacity: 0.3, start, end: below }),
      twoPointRecord("ellipse", { color: "#9333ea", start, end: below }),
      twoPointRecord("filledEllipse", { color: "#0891b2", opacity: 0.3, start, end: below }),
      commentRecord({ rects: [rect(0.1, start.y, 0.3, 0.02)], text: "trecho", comment: `nota ${i}` }),
    ];
    (annotations[key] ??= []).push({ ...kinds[i % kinds.length], id: String(i) });
  }
  return annotations;
}

/** @param {number[]} times */
const median = (times) => [...times].sort((a, b) => a - b)[Math.floor(times.length / 2)];

async function benchInNode() {
  const source = await makePdf({ pages: PAGES });
  const annotations = markedDocument(STROKES, PAGES, POINTS_PER_STROKE);
  // The pages as the viewer shows them, read before the runs: the viewer has them at hand.
  const shownPages = await viewerPages(source);
  const times = [];
  let size = 0;
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    const bytes = await writeMarkedCopy({ bytes: source, annotations, shownPages });
    times.push(performance.now() - start);
    size = bytes.length;
  }
  console.log(`marked copy in node: ${PAGES} pages, ${STROKES} records (${POINTS_PER_STROKE}-point strokes)`);
  console.log(`  median ${median(times).toFixed(0)} ms over ${RUNS} runs (best ${Math.min(...times).toFixed(0)} ms)`);
  console.log(`  source ${(source.length / 1024).toFixed(0)} KiB, copy ${(size / 1024).toFixed(0)} KiB`);
}

async function benchInPage() {
  const source = Buffer.from(
    await makePdf({ pages: PAGE_PAGES, text: (n) => `Página ${n} — texto que a marca cobre` }),
  );
  const records = markedDocument(PAGE_RECORDS, PAGE_PAGES, 40);
  const withBlur = structuredClone(records);
  for (let box = 0; box < PAGE_BLUR_BOXES; box++) {
    const key = String(1 + box * Math.floor(PAGE_PAGES / PAGE_BLUR_BOXES));
    (withBlur[key] ??= []).push(blurRecord({ id: `blur-${box}`, start: point(0, 0), end: point(1, 1) }));
  }
  await withApp(async (app) => {
    await app.chooseFiles([pdfFile("longo.pdf", source)]);
    const { page } = app;
    await page.evaluate(() => {
      globalThis.BriselPdfSave.save = async (bytes) => {
        globalThis.__savedSize = bytes.length;
        return { status: "saved", fileName: "longo-marcado.pdf" };
      };
    });
    const timeInPage = (fn, arg) =>
      page.evaluate(
        async ({ body, arg }) => {
          const run = new Function(`return (${body})`)();
          const start = performance.now();
          await run(arg);
          return performance.now() - start;
        },
        { body: fn.toString(), arg },
      );
    const pdfLibOwn = () =>
      timeInPage(async () => {
        const bytes = BriselBlurExtension.viewer.fileBytes;
        const document = await PDFLib.PDFDocument.load(bytes.slice());
        await document.save();
      });
    // The records are set, and the pages shown redrawn with them, before the copy is timed.
    const showRecords = (annotations) =>
      page.evaluate(async (map) => {
        BriselBlurExtension.annotations.setDocument(map);
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      }, annotations);
    const markedCopy = () =>
      timeInPage(async () => {
        if (!(await PdfExporter.export())) {
          throw new Error("the copy was not saved");
        }
      });

    const rows = { own: [], marks: [], blur: [] };
    for (let run = 0; run < PAGE_RUNS; run++) {
      rows.own.push(await pdfLibOwn());
      await showRecords(records);
      rows.marks.push(await markedCopy());
      await showRecords(withBlur);
      rows.blur.push(await markedCopy());
    }
    const profilePrefix = process.env.BRISEL_PROFILE;
    const profiles = profilePrefix
      ? [
          ["marked copy", `${profilePrefix}-marks.cpuprofile`, records],
          [`marked copy + ${PAGE_BLUR_BOXES} blur boxes`, `${profilePrefix}-blur.cpuprofile`, withBlur],
        ]
      : [];
    for (const [label, file, annotations] of profiles) {
      await showRecords(annotations);
      const profile = await profileInPage(page, file, markedCopy);
      console.log(`profile of the ${label} (${file}), heaviest functions by self time:`);
      for (const { name, ms } of heaviestFunctions(profile, PROFILE_ROWS)) {
        console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${name}`);
      }
    }
    const size = await page.evaluate(() => globalThis.__savedSize);
    const own = median(rows.own);
    const line = (label, times) =>
      `  ${label}: median ${median(times).toFixed(0)} ms (${(median(times) / own).toFixed(2)}x pdf-lib's own)`;
    console.log(
      `marked copy in Chromium, through the application: ${PAGE_PAGES} pages, ${PAGE_RECORDS} records of every kind (${PAGE_RUNS} runs)`,
    );
    console.log(`  pdf-lib's own load + save: median ${own.toFixed(0)} ms`);
    console.log(line("marked copy", rows.marks));
    console.log(line(`marked copy + ${PAGE_BLUR_BOXES} page-wide blur boxes`, rows.blur));
    console.log(
      `  copy with blur boxes: ${(size / 1024).toFixed(0)} KiB (source ${(source.length / 1024).toFixed(0)} KiB)`,
    );
    console.log(`  goals: 1.5x without blur boxes, 3x with them`);
  });
}

if (!process.env.BRISEL_PAGE_ONLY) {
  await benchInNode();
}
await benchInPage();
