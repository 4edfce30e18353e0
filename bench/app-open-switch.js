// The whole application against pdfjs-dist driven directly, in Chromium, in the same page and run:
//   - switching between two open 300-page documents (a click on a tab until the tab's page 150 is
//     rendered again), against re-reading the file, loading it with PDF.js and rendering page 150;
//   - opening a 100 MB PDF through the file chooser until its first page shows, against reading the
//     file, loading it with PDF.js and rendering page 1.
// Needs the built front-end (`npm run build`; BRISEL_DIST selects another build folder).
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

const SWITCH_PAGES = 300;
const SWITCH_TARGET = 150;
const SWITCHES = 6;
const BIG_PDF_BYTES = 100 * 1024 * 1024;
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
 * Picks files through the page's own file input and waits until every open has finished and the
 * shown document's current page is rendered. Returns the milliseconds from the input's change event.
 * @param {import("playwright-core").Page} page
 * @param {string[]} paths
 */
async function openThroughChooser(page, paths) {
  await page.evaluate(() => {
    globalThis.benchOpen = new Promise((resolve) => {
      document.getElementById("fileInput").addEventListener(
        "change",
        () => {
          const start = performance.now();
          const settled = () => {
            const overlay = document.getElementById("loadingOverlay");
            if (overlay.hidden && document.querySelector(".pdf-page.is-rendered")) {
              resolve(performance.now() - start);
            } else {
              requestAnimationFrame(settled);
            }
          };
          requestAnimationFrame(settled);
        },
        { once: true },
      );
    });
  });
  const chooser = page.waitForEvent("filechooser");
  await page.click("#openButton");
  await (await chooser).setFiles(paths);
  return page.evaluate(() => globalThis.benchOpen);
}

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
    const input = document.createElement("input");
    input.type = "file";
    input.id = "benchInput";
    document.body.append(input);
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

/** Moves the shown document to the target page through the page field, as a person would. */
async function goToTarget(page) {
  await page.fill("#pageInput", String(SWITCH_TARGET));
  await page.press("#pageInput", "Enter");
  await page.waitForFunction(
    (target) => document.querySelector(`.pdf-page[data-page-number="${target}"]`)?.classList.contains("is-rendered"),
    SWITCH_TARGET,
  );
}

async function main() {
  process.stdout.write(`Generating PDFs (2 x ${SWITCH_PAGES} pages, ${BIG_PDF_BYTES / 2 ** 20} MB)…\n`);
  const folder = mkdtempSync(join(tmpdir(), "brisel-bench-"));
  const server = await startStaticServer();
  let browser;
  try {
    const paths = {
      first: join(folder, "first.pdf"),
      second: join(folder, "second.pdf"),
      big: join(folder, "big.pdf"),
    };
    writeFileSync(paths.first, await distinctPdf("Primeiro", SWITCH_PAGES));
    writeFileSync(paths.second, await distinctPdf("Segundo", SWITCH_PAGES));
    writeFileSync(paths.big, await bigPdf(BIG_PDF_BYTES));

    browser = await launchBrowser();
    const page = await browser.newPage({ viewport: WINDOW });
    page.setDefaultTimeout(BENCH_TIMEOUT_MS);
    await page.goto(server.url);
    await page.waitForFunction(() => globalThis.BriselApp !== undefined);

    const bigOpenMs = await openThroughChooser(page, [paths.big]);
    const bigDirectMs = (await pdfjsDirect(page, paths.big, 1, 1))[0];

    await openThroughChooser(page, [paths.first]);
    await goToTarget(page);
    await openThroughChooser(page, [paths.second]);
    await goToTarget(page);
    const tabCount = await page.locator(".document-tab").count();
    if (tabCount !== 3) {
      throw new Error(`expected three tabs, found ${tabCount}`);
    }
    await page.locator(".document-tab .document-tab-close").first().click();
    await page.waitForFunction(() => document.querySelectorAll(".document-tab").length === 2);
    const switchMs = median(await switchTabs(page));
    const switchDirectMs = median(await pdfjsDirect(page, paths.first, SWITCH_TARGET, SWITCHES));

    const ms = (value) => `${value.toFixed(0).padStart(7)} ms`;
    const rows = [
      [`switch between two open ${SWITCH_PAGES}-page documents: page ${SWITCH_TARGET} rendered (median)`, switchMs, switchDirectMs],
      [`open a ${BIG_PDF_BYTES / 2 ** 20} MB PDF: first page shown`, bigOpenMs, bigDirectMs],
    ];
    process.stdout.write(`\n${"".padEnd(76)}${"application".padStart(12)}${"pdfjs-dist".padStart(12)}\n`);
    for (const [label, ours, direct] of rows) {
      process.stdout.write(`${label.padEnd(76)}${ms(ours).padStart(12)}${ms(direct).padStart(12)}\n`);
    }
    process.stdout.write(
      "\n(application: through the file chooser and the tab bar, until the switch or open has ended and the page is" +
        " rendered; pdfjs-dist: read the same file, load it and render that page once, in the same page)\n",
    );
  } finally {
    await browser?.close().catch(() => {});
    await server.close();
    rmSync(folder, { recursive: true, force: true });
  }
}

await main();
