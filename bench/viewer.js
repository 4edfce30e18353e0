// Page viewer against PDF.js's own viewer component, in Chromium, in the same run:
//   - a 500-page document: time to the first rendered page, time to scroll through to the last page
//     (one area height at a time, each step waiting for the pages in view), and the page process's
//     memory after that scroll;
//   - switching between two 300-page documents: time until the target page (150) is rendered, our
//     viewer against pdfjs-dist driven directly (load from bytes, get the page, render it);
//   - opening a 100 MB PDF: time until the first page shows, likewise.
// Needs the built front-end (`npm run build`; BRISEL_DIST selects another build folder).
//
//   node bench/viewer.js
import { randomUUID } from "node:crypto";
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { launchBrowser } from "../tests/browser/support/browser.js";
import { startStaticServer } from "../tests/browser/support/server.js";
import { makeLargePdf, makePdf } from "../tests/support/pdf-fixtures.js";

const pdfjsRoot = join(dirname(fileURLToPath(import.meta.url)), "../node_modules/pdfjs-dist");

const LONG_PAGES = 500;
const SWITCH_PAGES = 300;
const SWITCH_TARGET = 150;
const SWITCHES = 6;
const BIG_PDF_BYTES = 100 * 1024 * 1024;
/** The display the memory problem shows on: a dense laptop screen. */
const DEVICE_SCALE_FACTOR = 2;
const WINDOW = { width: 1200, height: 900 };
/** Our viewer's default zoom: 1.2 CSS px per PDF point. */
const SCALE = 1.2;
/** PDF.js's viewer counts its scale in CSS px per 3/4 point, so the same page size is 1.2 x 3/4. */
const PDFJS_VIEWER_SCALE = SCALE * 0.75;
const BENCH_TIMEOUT_MS = 600_000;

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
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      // Renderers rewrite their title with spaces, so the command line is searched as one string.
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, "utf8");
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      const parent = Number(/^PPid:\s+(\d+)/m.exec(status)?.[1]);
      const rssKb = Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0);
      processes.set(Number(entry), { cmdline, parent, rssKb });
    } catch {
      // The process ended while we looked.
    }
  }
  const root = [...processes].find(([, { cmdline }]) => cmdline.includes(`--bench-run=${marker}`))?.[0];
  const descends = (pid) => {
    for (let current = pid; current > 1; current = processes.get(current)?.parent ?? 0) {
      if (current === root) {
        return true;
      }
    }
    return false;
  };
  const renderers = [...processes]
    .filter(([pid, { cmdline }]) => cmdline.includes("--type=renderer") && descends(pid))
    .map(([, { rssKb }]) => rssKb / 1024);
  return { page: Math.max(0, ...renderers), all: renderers.reduce((sum, value) => sum + value, 0) };
}

/**
 * Runs in the page: scrolls the area down one height at a time; each step waits until every page in
 * view is rendered. Resolves with the milliseconds taken.
 * @param {{ areaSelector: string, pageSelector: string, renderedTest: string }} options
 */
function scrollThroughInPage({ areaSelector, pageSelector, renderedTest }) {
  const area = document.querySelector(areaSelector);
  const isRendered = new Function("page", `return ${renderedTest};`);
  const nextFrame = () => new Promise((done) => requestAnimationFrame(done));
  const inViewRendered = () => {
    const box = area.getBoundingClientRect();
    return [...area.querySelectorAll(pageSelector)].every((page) => {
      const pageBox = page.getBoundingClientRect();
      return pageBox.bottom < box.top || pageBox.top > box.bottom || isRendered(page);
    });
  };
  return (async () => {
    const started = performance.now();
    while (area.scrollTop + area.clientHeight < area.scrollHeight - 1) {
      area.scrollTop += area.clientHeight;
      do {
        await nextFrame();
      } while (!inViewRendered());
    }
    return performance.now() - started;
  })();
}

/** Our viewer over a full-window area on the real index page, recording render completions. */
function installOurViewer() {
  const viewerArea = document.createElement("div");
  viewerArea.id = "benchViewerArea";
  viewerArea.className = "viewer-area";
  viewerArea.style.cssText = "position:fixed;inset:0;z-index:10000;scroll-behavior:auto";
  const stage = document.createElement("section");
  stage.className = "document-stage";
  const pagesContainer = document.createElement("div");
  pagesContainer.className = "pages-container";
  stage.append(pagesContainer);
  viewerArea.append(stage);
  document.body.append(viewerArea);
  globalThis.benchRendered = new Map();
  globalThis.benchViewer = new globalThis.PdfViewer(
    { pagesContainer, viewerArea },
    { onPageRendered: ({ pageNumber }) => globalThis.benchRendered.set(pageNumber, performance.now()) }
  );
}

/** Runs in the page: fetches served PDFs into memory, as a file chooser would hand them over. */
function fetchPdfs(paths) {
  return Promise.all(
    paths.map(async (path) => {
      globalThis.benchFiles ??= {};
      globalThis.benchFiles[path] = await (await fetch(path)).arrayBuffer();
    })
  );
}

/** @param {number[]} values */
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/**
 * Starts a browser marked so its processes can be found, and opens `path`.
 * @param {string} url
 * @param {string} path
 */
async function openBrowserPage(url, path) {
  const marker = randomUUID();
  const browser = await launchBrowser({ args: [`--bench-run=${marker}`, "--js-flags=--expose-gc"] });
  const context = await browser.newContext({ viewport: WINDOW, deviceScaleFactor: DEVICE_SCALE_FACTOR });
  const page = await context.newPage();
  page.setDefaultTimeout(BENCH_TIMEOUT_MS);
  await page.goto(new URL(path, url).href);
  return { browser, page, marker };
}

async function memoryAfterSettling(page, marker) {
  await page.evaluate(async () => {
    globalThis.gc?.();
    await new Promise((done) => setTimeout(done, 1000));
  });
  return rendererMemory(marker);
}

async function measureOurViewer(url) {
  const { browser, page, marker } = await openBrowserPage(url, "/");
  try {
    await page.waitForFunction(() => typeof globalThis.PdfViewer === "function");
    await page.evaluate(installOurViewer);
    await page.evaluate(fetchPdfs, ["/bench/long.pdf", "/bench/a.pdf", "/bench/b.pdf"]);

    const firstPageMs = await page.evaluate(async () => {
      const started = performance.now();
      const file = new File([globalThis.benchFiles["/bench/long.pdf"]], "long.pdf");
      await globalThis.benchViewer.open(file);
      await globalThis.benchViewer.buildContinuousView(1);
      return globalThis.benchRendered.get(1) - started;
    });
    const scrollMs = await page.evaluate(scrollThroughInPage, {
      areaSelector: "#benchViewerArea",
      pageSelector: ".pdf-page",
      renderedTest: 'page.classList.contains("is-rendered")',
    });
    const memory = await memoryAfterSettling(page, marker);

    const switchMs = await page.evaluate(
      async ({ switches, target }) => {
        const times = [];
        for (let i = 0; i < switches; i++) {
          const path = i % 2 === 0 ? "/bench/b.pdf" : "/bench/a.pdf";
          const started = performance.now();
          await globalThis.benchViewer.open(new File([globalThis.benchFiles[path]], path));
          await globalThis.benchViewer.restoreViewState({ pageNumber: target, scale: 1.2 });
          times.push(globalThis.benchRendered.get(target) - started);
        }
        return times;
      },
      { switches: SWITCHES, target: SWITCH_TARGET }
    );
    // Fetched only now, so that its 100 MB do not count in the memory figure.
    await page.evaluate(fetchPdfs, ["/bench/big.pdf"]);
    const bigOpenMs = await page.evaluate(async () => {
      const started = performance.now();
      await globalThis.benchViewer.open(new File([globalThis.benchFiles["/bench/big.pdf"]], "big.pdf"));
      await globalThis.benchViewer.buildContinuousView(1);
      return globalThis.benchRendered.get(1) - started;
    });
    return { firstPageMs, scrollMs, memory, switchMs: median(switchMs), bigOpenMs };
  } finally {
    await browser.close();
  }
}

async function measurePdfjs(url) {
  const { browser, page, marker } = await openBrowserPage(url, "/bench/pdfjs-viewer.html");
  try {
    await page.waitForFunction(() => globalThis.benchReady === true);
    await page.evaluate(fetchPdfs, ["/bench/long.pdf", "/bench/a.pdf", "/bench/b.pdf"]);

    const firstPageMs = await page.evaluate(async (scale) => {
      const started = performance.now();
      const rendered = new Promise((done) =>
        globalThis.pdfjsEventBus.on("pagerendered", ({ pageNumber }) => pageNumber === 1 && done(performance.now()))
      );
      globalThis.pdfjsEventBus.on("pagesinit", () => {
        globalThis.pdfjsViewer.currentScaleValue = String(scale);
      });
      const data = new Uint8Array(globalThis.benchFiles["/bench/long.pdf"].slice(0));
      const pdf = await globalThis.pdfjsLib.getDocument({ data }).promise;
      globalThis.pdfjsViewer.setDocument(pdf);
      return (await rendered) - started;
    }, PDFJS_VIEWER_SCALE);
    const scrollMs = await page.evaluate(scrollThroughInPage, {
      areaSelector: "#viewerContainer",
      pageSelector: ".page",
      renderedTest: "globalThis.pdfjsViewer.getPageView(Number(page.dataset.pageNumber) - 1)?.renderingState === 3",
    });
    const memory = await memoryAfterSettling(page, marker);

    // The same operations done directly with the library: load from bytes, get the page, render it
    // at the same size and pixel ratio as our viewer does.
    const renderDirectly = async (path, pageNumber, scale) => {
      const started = performance.now();
      const data = new Uint8Array(globalThis.benchFiles[path].slice(0));
      const task = globalThis.pdfjsLib.getDocument({ data });
      const pdf = await task.promise;
      const page = await pdf.getPage(pageNumber);
      const viewport = page.getViewport({ scale });
      const ratio = Math.max(1, devicePixelRatio);
      const canvas = document.createElement("canvas");
      canvas.width = Math.floor(viewport.width * ratio);
      canvas.height = Math.floor(viewport.height * ratio);
      await page.render({ canvasContext: canvas.getContext("2d", { alpha: false }), viewport, transform: [ratio, 0, 0, ratio, 0, 0] })
        .promise;
      const elapsed = performance.now() - started;
      await task.destroy();
      return elapsed;
    };
    const switchMs = [];
    for (let i = 0; i < SWITCHES; i++) {
      const path = i % 2 === 0 ? "/bench/b.pdf" : "/bench/a.pdf";
      switchMs.push(
        await page.evaluate(`(${renderDirectly})(${JSON.stringify(path)}, ${SWITCH_TARGET}, ${SCALE})`)
      );
    }
    await page.evaluate(fetchPdfs, ["/bench/big.pdf"]);
    const bigOpenMs = await page.evaluate(`(${renderDirectly})("/bench/big.pdf", 1, ${SCALE})`);
    return { firstPageMs, scrollMs, memory, switchMs: median(switchMs), bigOpenMs };
  } finally {
    await browser.close();
  }
}

/** @param {number} value */
const ms = (value) => `${Math.round(value)} ms`;
/** @param {number} value */
const mb = (value) => `${Math.round(value)} MB`;

async function main() {
  process.stdout.write(`Generating PDFs (${LONG_PAGES} pages, 2 x ${SWITCH_PAGES} pages, ${BIG_PDF_BYTES / 2 ** 20} MB)…\n`);
  const routes = {
    ...pdfjsRoutes(),
    "/bench/long.pdf": Buffer.from(await makePdf({ pages: LONG_PAGES, size: [612, 792] })),
    "/bench/a.pdf": Buffer.from(await makePdf({ pages: SWITCH_PAGES, text: (n) => `Documento A, página ${n}` })),
    "/bench/b.pdf": Buffer.from(await makePdf({ pages: SWITCH_PAGES, text: (n) => `Documento B, página ${n}` })),
    "/bench/big.pdf": Buffer.from(await makeLargePdf(BIG_PDF_BYTES)),
  };
  const server = await startStaticServer({ routes });
  try {
    // A side whose browser fails still leaves the other side's figures on screen.
    const failed = (error) => {
      process.stderr.write(`${error?.stack ?? error}\n`);
      return { firstPageMs: NaN, scrollMs: NaN, memory: { page: NaN, all: NaN }, switchMs: NaN, bigOpenMs: NaN };
    };
    const ours = await measureOurViewer(server.url).catch(failed);
    const pdfjs = await measurePdfjs(server.url).catch(failed);
    const rows = [
      ["500 pages: first page rendered", ms(ours.firstPageMs), ms(pdfjs.firstPageMs)],
      ["500 pages: scroll through to the last page", ms(ours.scrollMs), ms(pdfjs.scrollMs)],
      ["500 pages: page process memory after the scroll", mb(ours.memory.page), mb(pdfjs.memory.page)],
      ["500 pages: all renderer processes", mb(ours.memory.all), mb(pdfjs.memory.all)],
      [`switch between two ${SWITCH_PAGES}-page documents: page ${SWITCH_TARGET} rendered (median)`, ms(ours.switchMs), ms(pdfjs.switchMs)],
      ["open a 100 MB PDF: first page rendered", ms(ours.bigOpenMs), ms(pdfjs.bigOpenMs)],
    ];
    const header = ["", "our viewer", "PDF.js"];
    const widths = header.map((_, column) => Math.max(...[header, ...rows].map((row) => row[column].length)));
    for (const row of [header, ...rows]) {
      process.stdout.write(row.map((cell, column) => (column === 0 ? cell.padEnd(widths[0]) : cell.padStart(widths[column]))).join("   ") + "\n");
    }
    process.stdout.write(
      `(page scale ${SCALE} CSS px per point, device pixel ratio ${DEVICE_SCALE_FACTOR}, window ${WINDOW.width}x${WINDOW.height}; ` +
        `"PDF.js" is its PDFViewer component for the 500 pages and the library driven directly for switching and the 100 MB file)\n`
    );
    process.stdout.write(
      `memory ratio ours / PDF.js: ${(ours.memory.page / pdfjs.memory.page).toFixed(2)} (goal: at most 1.5)\n`
    );
  } finally {
    await server.close();
  }
}

await main();
