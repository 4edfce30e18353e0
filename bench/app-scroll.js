// The whole application against PDF.js's own viewer component (`PDFViewer`), in Chromium, in one run,
// on a 500-page Letter document with marks (a line and a text highlight) on every tenth page, at
// device pixel ratio 2, both at the application's fit-width zoom:
//   - time from choosing the file to its first page rendered;
//   - scrolling through to the last page in a few hundred steps (longer than the render margins, as a
//     quick scroll goes), in scrolling areas of the same size, each step waiting until the pages in view
//     are complete (the application's pages count once their image, text layer and links are in place);
//     the component's pages are timed in the same pass both when their image is drawn and when their
//     text layer is in place too;
//   - the page process's memory on the way, at pages 100, 300 and 500, to show that it levels off.
// Opening a 100 MB PDF and switching tabs are in app-open-switch.js.
// Needs the built front-end (`npm run build`; BRISEL_DIST selects another build folder).
//
//   node bench/app-scroll.js [--pages=500] [--steps=300] [--opens=5]   (fewer pages and steps for a quick
//   look, --steps=0 for the first page only; the first page is timed over `opens` opens, each in a fresh
//   browser, and its median printed)
import { randomUUID } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { DRAFT_PREFIX, labelledPdf, labelledPdfId } from "../tests/browser/support/app-harness.js";
import { markedDraft } from "../tests/support/marked-draft.js";
import { launchBrowser } from "../tests/browser/support/browser.js";
import { browserProcesses } from "./support/browser-processes.js";
import { printTable } from "./support/figures-table.js";
import { openThroughChooser } from "./support/open-through-chooser.js";
import { startStaticServer } from "../tests/browser/support/server.js";

const pdfjsRoot = join(dirname(fileURLToPath(import.meta.url)), "../node_modules/pdfjs-dist");

/** @param {string} name @param {number} fallback */
const numberOption = (name, fallback) => {
  const given = process.argv.find((argument) => argument.startsWith(`--${name}=`));
  return given ? Number(given.slice(name.length + 3)) : fallback;
};
const PAGES = numberOption("pages", 500);
const MARKED_EVERY = 10;
const CHECKPOINTS = [Math.round(PAGES / 5), Math.round((PAGES * 3) / 5), PAGES];
const SCROLL_STEPS = numberOption("steps", 300);
/** Opens whose median first-page time is printed: a single open varies by a third on a busy machine. */
const OPENS = Math.max(1, numberOption("opens", 5));
/** The display the memory problem shows on: a dense laptop screen. */
const DEVICE_SCALE_FACTOR = 2;
const WINDOW = { width: 1200, height: 900 };
/** PDF.js's viewer counts its scale in CSS px per 3/4 point: the same page size is our scale x 3/4. */
const PDFJS_SCALE_FACTOR = 0.75;
const LABEL = "bench-500";
const BENCH_TIMEOUT_MS = 900_000;

/** A page that runs PDF.js's own viewer component in a full-window scrolling container. */
const PDFJS_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="/bench/pdfjs/pdf_viewer.css">
<style>#viewerContainer{position:absolute;inset:0;overflow:auto}</style></head>
<body><div id="viewerContainer"><div id="viewer" class="pdfViewer"></div></div>
<script type="module">
import * as pdfjsLib from "/bench/pdfjs/pdf.min.mjs";
pdfjsLib.GlobalWorkerOptions.workerSrc = "/bench/pdfjs/pdf.worker.min.mjs";
globalThis.pdfjsLib = pdfjsLib;
const { EventBus, PDFLinkService, PDFViewer } = await import("/bench/pdfjs/pdf_viewer.mjs");
const eventBus = new EventBus();
const linkService = new PDFLinkService({ eventBus });
const container = document.getElementById("viewerContainer");
globalThis.pdfjsViewer = new PDFViewer({ container, eventBus, linkService });
linkService.setViewer(globalThis.pdfjsViewer);
globalThis.pdfjsEventBus = eventBus;
// Marks a page complete once its text layer is in place, as the application's pages count.
eventBus.on("pagerender", ({ source }) => delete source.div.dataset.textLayerDone);
eventBus.on("textlayerrendered", ({ source }) => (source.div.dataset.textLayerDone = "1"));
globalThis.benchReady = true;
</script></body></html>`;

/** Serves PDF.js's files for the component page. */
function pdfjsRoutes() {
  return {
    "/bench/pdfjs-viewer.html": PDFJS_PAGE,
    "/bench/pdfjs/pdf.min.mjs": readFileSync(join(pdfjsRoot, "build/pdf.min.mjs")),
    "/bench/pdfjs/pdf.worker.min.mjs": readFileSync(join(pdfjsRoot, "build/pdf.worker.min.mjs")),
    "/bench/pdfjs/pdf_viewer.mjs": readFileSync(join(pdfjsRoot, "web/pdf_viewer.mjs")),
    "/bench/pdfjs/pdf_viewer.css": readFileSync(join(pdfjsRoot, "web/pdf_viewer.css")),
  };
}

/**
 * Resident memory of the renderer processes that belong to the browser started with `marker`, in MB:
 * the largest one (the page's) and the sum.
 */
function rendererMemory(marker) {
  const renderers = browserProcesses(marker)
    .filter(({ type }) => type === "renderer")
    .map(({ rssMb }) => rssMb);
  return { page: Math.max(0, ...renderers), all: renderers.reduce((sum, value) => sum + value, 0) };
}

/**
 * Runs in the page: one scroll step, then waits until every page in view is complete. Returns the
 * milliseconds until the pages in view showed their image and until they were complete, and the page at
 * the middle of the area.
 * @param {{ areaSelector: string, pageSelector: string, shownTest: string, completeTest: string, step: number }} options
 */
function scrollStepInPage({ areaSelector, pageSelector, shownTest, completeTest, step }) {
  const area = document.querySelector(areaSelector);
  area.style.scrollBehavior = "auto";
  const isShown = new Function("page", `return ${shownTest};`);
  const isComplete = new Function("page", `return ${completeTest};`);
  const nextFrame = () => new Promise((done) => requestAnimationFrame(done));
  const allInView = (test) => {
    const box = area.getBoundingClientRect();
    return [...area.querySelectorAll(pageSelector)].every((page) => {
      const pageBox = page.getBoundingClientRect();
      return pageBox.bottom < box.top || pageBox.top > box.bottom || test(page);
    });
  };
  return (async () => {
    const started = performance.now();
    let shownMs = null;
    area.scrollTop += step;
    do {
      await nextFrame();
      if (shownMs === null && allInView(isShown)) {
        shownMs = performance.now() - started;
      }
    } while (!allInView(isComplete));
    const box = area.getBoundingClientRect();
    const middle = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest(pageSelector);
    const atEnd = area.scrollTop + area.clientHeight >= area.scrollHeight - 1;
    return {
      shownMs: shownMs ?? performance.now() - started,
      ms: performance.now() - started,
      pageNumber: Number(middle?.dataset.pageNumber) || 0,
      atEnd,
    };
  })();
}

/**
 * Scrolls to the end in about SCROLL_STEPS steps; records the memory as the middle page passes each
 * checkpoint (outside the timed steps).
 */
async function scrollThrough(page, marker, selectors) {
  const step = await page.evaluate(
    ({ areaSelector, steps }) => {
      const area = document.querySelector(areaSelector);
      return Math.ceil((area.scrollHeight - area.clientHeight) / steps);
    },
    { areaSelector: selectors.areaSelector, steps: SCROLL_STEPS },
  );
  const memory = {};
  let shownMs = 0;
  let scrollMs = 0;
  for (;;) {
    const result = await page.evaluate(scrollStepInPage, { ...selectors, step });
    shownMs += result.shownMs;
    scrollMs += result.ms;
    for (const checkpoint of CHECKPOINTS) {
      if (memory[checkpoint] === undefined && (result.pageNumber >= checkpoint || result.atEnd)) {
        memory[checkpoint] = await memoryAfterSettling(page, marker);
      }
    }
    if (result.atEnd) {
      return { shownMs, scrollMs, memory };
    }
  }
}

async function memoryAfterSettling(page, marker) {
  await page.evaluate(async () => {
    globalThis.gc?.();
    await new Promise((done) => setTimeout(done, 1000));
  });
  return rendererMemory(marker);
}

/** @param {string} url */
async function openBrowserPage(url) {
  const marker = randomUUID();
  const browser = await launchBrowser({ args: [`--bench-run=${marker}`, "--js-flags=--expose-gc"] });
  const context = await browser.newContext({ viewport: WINDOW, deviceScaleFactor: DEVICE_SCALE_FACTOR });
  const page = await context.newPage();
  page.setDefaultTimeout(BENCH_TIMEOUT_MS);
  await page.goto(url);
  return { browser, page, marker };
}

/** @param {number[]} values */
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/**
 * Times the first page over OPENS opens, each in a fresh browser; the last one goes on to scroll.
 * @param {(scroll: boolean) => Promise<{ firstPageMs: number }>} measure
 */
async function measureOpens(measure) {
  const times = [];
  for (let open = 1; open < OPENS; open++) {
    times.push((await measure(false)).firstPageMs);
  }
  const last = await measure(SCROLL_STEPS > 0);
  times.push(last.firstPageMs);
  return { ...last, firstPageMs: median(times), firstPageRuns: times };
}

/** The application: the file chooser, the draft's marks, fit to width. */
async function measureApplication(url, path, scroll = true) {
  const { browser, page, marker } = await openBrowserPage(url);
  try {
    await page.waitForFunction(() => globalThis.BriselApp !== undefined);
    await page.evaluate(
      ([key, value]) => localStorage.setItem(key, value),
      [DRAFT_PREFIX + labelledPdfId(LABEL), JSON.stringify(markedDraft({ pages: PAGES, every: MARKED_EVERY }))],
    );
    const firstPageMs = await openThroughChooser(page, path, { pageSelector: '.pdf-page[data-page-number="1"]' });
    const { scale, area } = await page.evaluate(() => {
      const { width, height } = document.querySelector("#viewerArea").getBoundingClientRect();
      return {
        scale: Number.parseFloat(document.querySelector(".page-shell").style.width) / 612,
        area: { width, height },
      };
    });
    if (!scroll) {
      return { firstPageMs, scale, area };
    }
    const scrolled = await scrollThrough(page, marker, {
      areaSelector: "#viewerArea",
      pageSelector: ".pdf-page",
      // A page's image, text layer and links are in place together.
      shownTest: 'page.classList.contains("is-rendered")',
      completeTest: 'page.classList.contains("is-rendered")',
    });
    const marksShown = await page.evaluate(
      () => document.querySelectorAll(".pdf-page.is-rendered .annotation-canvas:not([width='0'])").length,
    );
    return { firstPageMs, scale, area, marksShown, ...scrolled };
  } finally {
    await browser.close();
  }
}

/** PDF.js's viewer component at the same page size, in a scrolling area of the application's size. */
async function measureComponent(url, scale, area, scroll = true) {
  const { browser, page, marker } = await openBrowserPage(new URL("/bench/pdfjs-viewer.html", url).href);
  try {
    await page.waitForFunction(() => globalThis.benchReady === true);
    await page.evaluate(({ width, height }) => {
      const container = document.getElementById("viewerContainer");
      container.style.inset = "auto";
      container.style.width = `${width}px`;
      container.style.height = `${height}px`;
    }, area);
    const firstPageMs = await page.evaluate(async (viewerScale) => {
      const rendered = new Promise((done) =>
        globalThis.pdfjsEventBus.on("pagerendered", ({ pageNumber }) => pageNumber === 1 && done(performance.now())),
      );
      globalThis.pdfjsEventBus.on("pagesinit", () => {
        globalThis.pdfjsViewer.currentScaleValue = String(viewerScale);
      });
      // As a file chooser hands it over: read from a File, like the application.
      const blob = await (await fetch("/bench/long.pdf")).blob();
      const file = new File([blob], "long.pdf");
      const started = performance.now();
      const data = new Uint8Array(await file.arrayBuffer());
      const pdf = await globalThis.pdfjsLib.getDocument({ data }).promise;
      globalThis.pdfjsViewer.setDocument(pdf);
      return (await rendered) - started;
    }, scale * PDFJS_SCALE_FACTOR);
    if (!scroll) {
      return { firstPageMs };
    }
    const scrolled = await scrollThrough(page, marker, {
      areaSelector: "#viewerContainer",
      pageSelector: ".page",
      shownTest: "globalThis.pdfjsViewer.getPageView(Number(page.dataset.pageNumber) - 1)?.renderingState === 3",
      completeTest:
        "globalThis.pdfjsViewer.getPageView(Number(page.dataset.pageNumber) - 1)?.renderingState === 3 && page.dataset.textLayerDone === '1'",
    });
    return { firstPageMs, ...scrolled };
  } finally {
    await browser.close();
  }
}

/** @param {number} value */
const ms = (value) => `${Math.round(value)} ms`;
/** @param {number} value */
const mb = (value) => `${Math.round(value)} MB`;
/** @param {number} ours @param {number} theirs */
const ratio = (ours, theirs) => (ours / theirs).toFixed(2);

async function main() {
  process.stdout.write(`Generating a ${PAGES}-page document…\n`);
  const folder = mkdtempSync(join(tmpdir(), "brisel-bench-"));
  const path = join(folder, "long.pdf");
  const bytes = await labelledPdf(LABEL, { pages: PAGES, size: [612, 792] });
  writeFileSync(path, bytes);
  const server = await startStaticServer({ routes: { ...pdfjsRoutes(), "/bench/long.pdf": bytes } });
  try {
    const ours = await measureOpens((scroll) => measureApplication(server.url, path, scroll));
    const theirs = await measureOpens((scroll) => measureComponent(server.url, ours.scale, ours.area, scroll));
    const rows = [
      [
        `${PAGES} pages: first page rendered (median of ${OPENS} opens)`,
        ms(ours.firstPageMs),
        ms(theirs.firstPageMs),
        ratio(ours.firstPageMs, theirs.firstPageMs),
        "1.00",
      ],
    ];
    if (SCROLL_STEPS > 0) {
      rows.push(
        [
          `${PAGES} pages: scroll through (the component's pages without text)`,
          ms(ours.shownMs),
          ms(theirs.shownMs),
          ratio(ours.shownMs, theirs.shownMs),
          "1.00",
        ],
        [
          `${PAGES} pages: scroll through (both with text layers)`,
          ms(ours.scrollMs),
          ms(theirs.scrollMs),
          ratio(ours.scrollMs, theirs.scrollMs),
          "1.00",
        ],
        ...CHECKPOINTS.map((checkpoint) => [
          `page process memory at page ${checkpoint}`,
          mb(ours.memory[checkpoint].page),
          mb(theirs.memory[checkpoint].page),
          ratio(ours.memory[checkpoint].page, theirs.memory[checkpoint].page),
          "1.20",
        ]),
        [
          `all renderer processes at page ${PAGES}`,
          mb(ours.memory[PAGES].all),
          mb(theirs.memory[PAGES].all),
          ratio(ours.memory[PAGES].all, theirs.memory[PAGES].all),
          "",
        ],
      );
    }
    const header = ["", "application", "PDFViewer", "ratio", "goal ≤"];
    printTable(header, rows);
    process.stdout.write(
      `(scale ${ours.scale.toFixed(3)} CSS px per point, device pixel ratio ${DEVICE_SCALE_FACTOR}, window ${WINDOW.width}x${WINDOW.height};` +
        ` marks on every ${MARKED_EVERY}th page` +
        (SCROLL_STEPS > 0 ? `, ${ours.marksShown} mark canvases live at the end)\n` : ")\n") +
        `first page, each open: application ${ours.firstPageRuns.map(ms).join(", ")};` +
        ` PDFViewer ${theirs.firstPageRuns.map(ms).join(", ")}\n`,
    );
  } finally {
    await server.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
