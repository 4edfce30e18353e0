// The whole application against pdfjs-dist driven directly, in Chromium, in the same page and run:
//   - switching between two open 300-page documents (a click on a tab until the tab's page 150 is
//     rendered again), against re-reading the file, loading it with PDF.js and rendering page 150;
//   - opening a 100 MB PDF, and a 4-page one, through the file chooser until its first page shows,
//     against reading the file, loading it with PDF.js and rendering page 1.
// Needs the built front-end (`npm run build`; BRISEL_DIST selects another build folder). With
// BRISEL_BASELINE_DIST set to another build (an earlier version), its application is measured in the
// same run and printed beside.
//
//   node bench/app-open-switch.js
import { createHash, randomBytes } from "node:crypto";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument, PDFHexString } from "pdf-lib";

import { launchBrowser } from "../tests/browser/support/browser.js";
import { startStaticServer } from "../tests/browser/support/server.js";
import { makePdf } from "../tests/support/pdf-fixtures.js";
import { printTable } from "./support/figures-table.js";
import { openThroughChooser } from "./support/open-through-chooser.js";

const SWITCH_PAGES = 300;
const SWITCH_TARGET = 150;
const SWITCHES = 6;
const BIG_PDF_BYTES = 100 * 1024 * 1024;
/** Opens of the 100 MB PDF whose median is printed: one open varies by half on a busy machine. */
const BIG_OPENS = 3;
/** A short document, where the busy overlay is most of the wait. */
const SMALL_PAGES = 4;
/** First opens of the short document, each in a fresh page, whose median is printed: one varies by a third. */
const SMALL_OPENS = 5;
const WINDOW = { width: 1200, height: 900 };
const BENCH_TIMEOUT_MS = 600_000;

/** A one-page PDF carrying `bytes` of incompressible data in an extra stream. */
async function bigPdf(bytes) {
  const document = await PDFDocument.load(await makePdf({ pages: 1 }));
  document.context.register(document.context.stream(randomBytes(bytes)));
  return document.save({ useObjectStreams: false });
}

/** A document of its own: the trailer identifier, from which the application derives identity, is `label`'s. */
async function distinctPdf(label, pages) {
  const document = await PDFDocument.load(await makePdf({ pages, text: (n) => `${label} ${n}` }));
  const id = PDFHexString.of(createHash("md5").update(label).digest("hex"));
  document.context.trailerInfo.ID = document.context.obj([id, id]);
  return document.save();
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/**
 * The same open done directly with pdfjs-dist in the same page: read the file, load it, render one
 * page at the scale the application shows it.
 * @param {import("playwright-core").Page} page
 * @param {string} path
 * @param {number} pageNumber
 * @param {number} runs
 */
async function pdfjsDirect(page, path, pageNumber, runs) {
  await page.evaluate(() => {
    if (!document.getElementById("benchInput")) {
      const input = document.createElement("input");
      input.type = "file";
      input.id = "benchInput";
      document.body.append(input);
    }
  });
  await page.setInputFiles("#benchInput", path);
  return page.evaluate(
    async ({ pageNumber, runs }) => {
      const file = document.getElementById("benchInput").files[0];
      const scale = Number.parseFloat(document.getElementById("zoomLabel").textContent) / 100 || 1.2;
      const canvas = document.createElement("canvas");
      const times = [];
      for (let run = 0; run < runs; run++) {
        const start = performance.now();
        const task = pdfjsLib.getDocument({ data: new Uint8Array(await file.arrayBuffer()) });
        const pdf = await task.promise;
        const pdfPage = await pdf.getPage(pageNumber);
        const viewport = pdfPage.getViewport({ scale });
        canvas.width = Math.floor(viewport.width * devicePixelRatio);
        canvas.height = Math.floor(viewport.height * devicePixelRatio);
        await pdfPage.render({
          canvas,
          canvasContext: canvas.getContext("2d"),
          viewport,
          transform: devicePixelRatio === 1 ? undefined : [devicePixelRatio, 0, 0, devicePixelRatio, 0, 0],
        }).promise;
        times.push(performance.now() - start);
        await task.destroy();
      }
      return times;
    },
    { pageNumber, runs },
  );
}

/**
 * Clicks between the two tabs; each time, the time until the shown tab's page is rendered and the
 * switch has ended.
 * @param {import("playwright-core").Page} page
 */
function switchTabs(page) {
  return page.evaluate(
    async ({ switches, target }) => {
      const times = [];
      for (let index = 0; index < switches; index++) {
        const tabs = [...document.querySelectorAll(".document-tab:not(.active) .document-tab-label")];
        const start = performance.now();
        tabs[0].click();
        await new Promise((resolve) => {
          const settled = () => {
            const overlay = document.getElementById("loadingOverlay");
            const shown = document.querySelector(`.pdf-page[data-page-number="${target}"]`);
            if (overlay.hidden && shown?.classList.contains("is-rendered")) {
              resolve();
            } else {
              requestAnimationFrame(settled);
            }
          };
          requestAnimationFrame(settled);
        });
        times.push(performance.now() - start);
      }
      return times;
    },
    { switches: SWITCHES, target: SWITCH_TARGET },
  );
}

/**
 * Moves the shown document to the target page through the page field, as a person would, and waits until
 * the page is rendered and the smooth scroll to it has come to rest (a tab left during that scroll keeps
 * the page it passed last).
 */
async function goToTarget(page) {
  await page.fill("#pageInput", String(SWITCH_TARGET));
  await page.press("#pageInput", "Enter");
  await page.waitForFunction(
    (target) => document.querySelector(`.pdf-page[data-page-number="${target}"]`)?.classList.contains("is-rendered"),
    SWITCH_TARGET,
  );
  await page.evaluate(async () => {
    const area = document.getElementById("viewerArea");
    const nextFrame = () => new Promise((done) => requestAnimationFrame(done));
    for (let still = 0, last = -1; still < 5;) {
      await nextFrame();
      still = area.scrollTop === last ? still + 1 : 0;
      last = area.scrollTop;
    }
  });
}

/**
 * Closes the tab whose label holds `name` and waits until the application has shown the next one.
 * @param {import("playwright-core").Page} page
 * @param {string} name
 */
async function closeTab(page, name) {
  await page.locator(".document-tab", { hasText: name }).locator(".document-tab-close").click();
  await page.waitForFunction(() => document.getElementById("loadingOverlay").hidden);
}

/**
 * The first open of a file in a fresh page of the application, through the file chooser.
 * @param {import("playwright-core").Browser} browser
 * @param {string} url
 * @param {string} path
 */
async function firstOpenInFreshPage(browser, url, path) {
  const page = await browser.newPage({ viewport: WINDOW });
  page.setDefaultTimeout(BENCH_TIMEOUT_MS);
  try {
    await page.goto(url);
    await page.waitForFunction(() => globalThis.BriselApp !== undefined);
    return await openThroughChooser(page, [path]);
  } finally {
    await page.close();
  }
}

/**
 * The application's figures on one build: the 100 MB open, the small open, and the median switch.
 * @param {import("playwright-core").Browser} browser
 * @param {string} url
 * @param {Record<string, string>} paths
 */
async function measureApplication(browser, url, paths) {
  const smallOpens = [];
  for (let open = 0; open < SMALL_OPENS; open++) {
    smallOpens.push(await firstOpenInFreshPage(browser, url, paths.small));
  }
  const page = await browser.newPage({ viewport: WINDOW });
  page.setDefaultTimeout(BENCH_TIMEOUT_MS);
  try {
    await page.goto(url);
    await page.waitForFunction(() => globalThis.BriselApp !== undefined);
    const bigOpens = [];
    for (let open = 0; open < BIG_OPENS; open++) {
      if (open > 0) {
        await closeTab(page, "big");
      }
      bigOpens.push(await openThroughChooser(page, [paths.big]));
    }
    await openThroughChooser(page, [paths.first]);
    await goToTarget(page);
    await openThroughChooser(page, [paths.second]);
    await goToTarget(page);
    await closeTab(page, "big");
    const tabCount = await page.locator(".document-tab").count();
    if (tabCount !== 2) {
      throw new Error(`expected two tabs, found ${tabCount}`);
    }
    const switchMs = median(await switchTabs(page));
    return { page, smallOpenMs: median(smallOpens), bigOpenMs: median(bigOpens), switchMs };
  } catch (error) {
    await page.close();
    throw error;
  }
}

async function main() {
  process.stdout.write(
    `Generating PDFs (2 x ${SWITCH_PAGES} pages, ${BIG_PDF_BYTES / 2 ** 20} MB, ${SMALL_PAGES} pages)…\n`,
  );
  const folder = mkdtempSync(join(tmpdir(), "brisel-bench-"));
  const server = await startStaticServer();
  const baselineServer = process.env.BRISEL_BASELINE_DIST
    ? await startStaticServer({ root: process.env.BRISEL_BASELINE_DIST })
    : null;
  let browser;
  try {
    const paths = {
      first: join(folder, "first.pdf"),
      second: join(folder, "second.pdf"),
      big: join(folder, "big.pdf"),
      small: join(folder, "small.pdf"),
    };
    writeFileSync(paths.first, await distinctPdf("Primeiro", SWITCH_PAGES));
    writeFileSync(paths.second, await distinctPdf("Segundo", SWITCH_PAGES));
    writeFileSync(paths.big, await bigPdf(BIG_PDF_BYTES));
    writeFileSync(paths.small, await distinctPdf("Pequeno", SMALL_PAGES));

    browser = await launchBrowser();
    const baseline = baselineServer ? await measureApplication(browser, baselineServer.url, paths) : null;
    await baseline?.page.close();
    const ours = await measureApplication(browser, server.url, paths);
    // Directly, in the same page as the application (same scale and pixel ratio), after it.
    const switchDirectMs = median(await pdfjsDirect(ours.page, paths.first, SWITCH_TARGET, SWITCHES));
    const bigDirectMs = median(await pdfjsDirect(ours.page, paths.big, 1, BIG_OPENS));
    const smallDirectMs = median(await pdfjsDirect(ours.page, paths.small, 1, SMALL_OPENS));

    const ms = (value) => (value === undefined ? "" : `${value.toFixed(0)} ms`);
    const rows = [
      [
        `switch to an open ${SWITCH_PAGES}-page document: page ${SWITCH_TARGET} rendered (median)`,
        ours.switchMs,
        switchDirectMs,
        baseline?.switchMs,
        0.6,
      ],
      [
        `open a ${BIG_PDF_BYTES / 2 ** 20} MB PDF: first page shown (median of ${BIG_OPENS})`,
        ours.bigOpenMs,
        bigDirectMs,
        baseline?.bigOpenMs,
        1.2,
      ],
      [
        `open a ${SMALL_PAGES}-page PDF in a fresh page: first page shown (median of ${SMALL_OPENS})`,
        ours.smallOpenMs,
        smallDirectMs,
        baseline?.smallOpenMs,
        null,
      ],
    ];
    const header = ["", "application", "pdfjs-dist", "ratio", "goal ≤", ...(baseline ? ["baseline", "ratio"] : [])];
    const table = rows.map(([label, app, direct, before, goal]) => [
      label,
      ms(app),
      ms(direct),
      (app / direct).toFixed(2),
      goal === null ? "" : goal.toFixed(2),
      ...(baseline ? [ms(before), (before / direct).toFixed(2)] : []),
    ]);
    printTable(header, table);
    process.stdout.write(
      "\n(application: through the file chooser and the tab bar, until the switch or open has ended and the page is" +
        " rendered; pdfjs-dist: read the same file, load it and render that page, in the same page" +
        (baseline ? `; baseline: the application built in ${process.env.BRISEL_BASELINE_DIST}` : "") +
        ")\n",
    );
  } finally {
    await browser?.close().catch(() => {});
    await server.close();
    await baselineServer?.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
