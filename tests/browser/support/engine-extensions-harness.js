// Drives the engine and viewer classes that the page publishes (with the blur and highlighter
// extensions in place) on the real index page: a document area of the test's own over the page, one
// engine and one viewer wired as the controller wires them, generated PDFs served as routes, and real
// mouse input on the pages.
import { after, before } from "node:test";
import { degrees, PDFDocument, rgb, StandardFonts } from "pdf-lib";

import { collectPageErrors, launchBrowser } from "./browser.js";
import { startStaticServer } from "./server.js";

export const TEST_TIMEOUT_MS = 120_000;
/** Page size in points of the striped fixture; the viewer's default zoom of 1.2 shows it 480 × 600 CSS px. */
export const PAGE_SIZE = [400, 500];
/** How long a page may take to publish its controller before the test goes on without one. */
const CONTROLLER_WAIT_MS = 5_000;

/**
 * A page of black and white vertical stripes, 4 points each, over its middle: sharp detail that a blur
 * must turn into even grey. The top and bottom bands stay white.
 * @param {PDFDocument} document
 * @param {[number, number]} size
 * @param {number} [rotation] the page's /Rotate
 */
async function addStripedPage(document, size, rotation = 0) {
  const page = document.addPage(size);
  const [width, height] = size;
  for (let x = 0; x < width; x += 8) {
    page.drawRectangle({ x, y: height * 0.1, width: 4, height: height * 0.8, color: rgb(0, 0, 0) });
  }
  const font = await document.embedFont(StandardFonts.Helvetica);
  page.drawText("Texto sob o borrão", { x: 20, y: height * 0.95, size: 12, font, color: rgb(0, 0, 0) });
  if (rotation) {
    page.setRotation(degrees(rotation));
  }
}

/**
 * The test documents: "/stripes.pdf" (two striped pages of PAGE_SIZE), "/sizes.pdf" (a US Letter page,
 * an A4 page of 595.28 × 841.89 points, and a striped page of PAGE_SIZE turned by /Rotate 90).
 * @returns {Promise<Record<string, Buffer>>}
 */
export async function makeFixtures() {
  const stripes = await PDFDocument.create();
  await addStripedPage(stripes, PAGE_SIZE);
  await addStripedPage(stripes, PAGE_SIZE);
  const sizes = await PDFDocument.create();
  await addStripedPage(sizes, [612, 792]);
  await addStripedPage(sizes, [595.28, 841.89]);
  await addStripedPage(sizes, PAGE_SIZE, 90);
  return { "/stripes.pdf": Buffer.from(await stripes.save()), "/sizes.pdf": Buffer.from(await sizes.save()) };
}

/**
 * The server and a browser for a test file: started before its first test, ended after its last.
 * Documents given in `routes` are served besides the test documents.
 * @param {{ routes?: Record<string, Buffer> }} [options]
 * @returns {{ server: { url: string }, browser: import("playwright-core").Browser }} filled in by the time the
 *   tests run
 */
export function suiteForTests({ routes = {} } = {}) {
  const suite = {};
  before(async () => {
    const server = await startStaticServer({ routes: { ...(await makeFixtures()), ...routes } });
    try {
      Object.assign(suite, { server, browser: await launchBrowser() });
    } catch (error) {
      await server.close();
      throw error;
    }
  });
  after(async () => {
    await suite.browser?.close().catch(() => {});
    await suite.server?.close();
  });
  return suite;
}

/**
 * Opens the index page and wires one engine and one viewer of the published classes, as the controller
 * does (it passes no `onPageRendered` of its own: the viewer class redraws the marks). The engine's
 * reports are kept in `testEvents`: `changes`, `history`, and `order` (which of the two came when); the
 * viewer's rendered pages in `testEvents.rendered`.
 * @param {{ server: { url: string }, browser: import("playwright-core").Browser }} suite
 * @param {{ pdf?: string, deviceScaleFactor?: number, beforeLoad?: string }} [options] `beforeLoad`: a script
 *   run in the page before its own
 */
export async function openEngine(suite, { pdf = "/stripes.pdf", deviceScaleFactor = 1, beforeLoad } = {}) {
  const context = await suite.browser.newContext({ viewport: { width: 1000, height: 800 }, deviceScaleFactor });
  const page = await context.newPage();
  const errors = collectPageErrors(page);
  if (beforeLoad) {
    await page.addInitScript(beforeLoad);
  }
  await page.goto(suite.server.url);
  await page.waitForFunction(
    () => globalThis.BriselHighlightExtension && globalThis.AnnotationManager && globalThis.PdfViewer,
  );
  // The controller, last in the load order, builds its own engine and viewer; the test's must come
  // after them to be the ones the registries hold. A build without the controller goes on after a while.
  await page.waitForFunction(() => globalThis.BriselApp, null, { timeout: CONTROLLER_WAIT_MS }).catch(() => {});
  await page.evaluate(async (pdf) => {
    const area = document.createElement("div");
    area.id = "engineTestArea";
    area.style.cssText = "position:fixed;inset:0;overflow:auto;z-index:10000;background:#ccc;padding:40px";
    const pages = document.createElement("div");
    area.append(pages);
    document.body.append(area);
    const events = { changes: [], history: [], order: [], rendered: [] };
    const engine = new globalThis.AnnotationManager({
      onChange: (map) => {
        events.changes.push(map);
        events.order.push("change");
      },
      onHistoryChange: (state) => {
        events.history.push(state);
        events.order.push("history");
      },
    });
    const viewer = new globalThis.PdfViewer(
      { pagesContainer: pages, viewerArea: area },
      {
        onPagesCleared: () => engine.clearPages(),
        onPagePrepared: ({ pageNumber, canvas, highlightCanvas, textLayer, width, height }) =>
          engine.registerPage(pageNumber, canvas, highlightCanvas, textLayer, width, height),
        onPageRendered: ({ pageNumber }) => events.rendered.push(pageNumber),
      },
    );
    const bytes = await (await fetch(pdf)).arrayBuffer();
    await viewer.open(new File([bytes], pdf.slice(1), { type: "application/pdf" }));
    await viewer.buildContinuousView(1, true);
    Object.assign(globalThis, { testEngine: engine, testViewer: viewer, testEvents: events });
  }, pdf);
  return { context, page, errors };
}

/** Lays the test viewer out again at a scale and waits for page 1's render. */
export function relayout(page, scale) {
  return page.evaluate(async (scale) => {
    globalThis.testViewer.scale = scale;
    await globalThis.testViewer.buildContinuousView(1, true);
  }, scale);
}

/** Client coordinates of a page-normalised point of a page's annotation canvas. */
export async function clientPoint(page, x, y, pageNumber = 1) {
  const box = await page
    .locator(`#engineTestArea .pdf-page[data-page-number="${pageNumber}"] .annotation-canvas`)
    .boundingBox();
  return { x: box.x + x * box.width, y: box.y + y * box.height };
}

/** Presses the mouse at the first point and moves through the others; releases unless told not to. */
export async function drag(page, points, { release = true, steps = 8 } = {}) {
  const [first, ...rest] = points;
  const start = await clientPoint(page, first.x, first.y);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (const point of rest) {
    const to = await clientPoint(page, point.x, point.y);
    await page.mouse.move(to.x, to.y, { steps });
  }
  if (release) {
    await page.mouse.up();
  }
}

/** Sets the engine's appearance, then its tool, as the palette does. */
export function setTool(page, tool, settings = {}) {
  return page.evaluate(
    ({ tool, settings }) => {
      globalThis.testEngine.setSettings(settings);
      globalThis.testEngine.setTool(tool);
    },
    { tool, settings },
  );
}

/**
 * How page 1 takes input under the current tool: the classes of its annotation canvas and text layer,
 * and the canvas's cursor.
 * @returns {Promise<{ canvas: string[], text: string[], cursor: string }>}
 */
export const pageModes = (page) =>
  page.evaluate(() => {
    const shell = document.querySelector('#engineTestArea .pdf-page[data-page-number="1"] .page-shell');
    const canvas = shell.querySelector(".annotation-canvas");
    return {
      canvas: [...canvas.classList],
      text: [...shell.querySelector(".textLayer").classList],
      cursor: getComputedStyle(canvas).cursor,
    };
  });

/** The stored records of page 1. */
export const pageRecords = (page) => page.evaluate(() => globalThis.testEngine.getAll()["1"] ?? []);

/** Hands the engine a document's records and forgets the engine's reports so far. */
export const resetDocument = (page, map = {}) =>
  page.evaluate((map) => {
    globalThis.testEngine.setDocument(map);
    for (const list of ["changes", "history", "order"]) {
      globalThis.testEvents[list].length = 0;
    }
  }, map);

/**
 * RGBA pixels of a page's canvas over a rectangle given in page-normalised coordinates.
 * @param {import("playwright-core").Page} page
 * @param {string} canvasClass "pdf-canvas", "highlight-canvas" or "annotation-canvas"
 * @param {{ x: number, y: number, width: number, height: number }} rect page-normalised
 * @returns {Promise<{ width: number, height: number, data: number[] }>}
 */
export function readPixels(page, canvasClass, rect, pageNumber = 1) {
  return page.evaluate(
    ({ canvasClass, rect, pageNumber }) => {
      const canvas = document.querySelector(
        `#engineTestArea .pdf-page[data-page-number="${pageNumber}"] .${canvasClass}`,
      );
      const x = Math.floor(rect.x * canvas.width);
      const y = Math.floor(rect.y * canvas.height);
      const width = Math.max(1, Math.floor(rect.width * canvas.width));
      const height = Math.max(1, Math.floor(rect.height * canvas.height));
      return { width, height, data: [...canvas.getContext("2d").getImageData(x, y, width, height).data] };
    },
    { canvasClass, rect, pageNumber },
  );
}

/** One pixel of a page's canvas at a page-normalised point. */
export async function pixelAt(page, canvasClass, x, y, pageNumber = 1) {
  const { data } = await readPixels(page, canvasClass, { x, y, width: 0, height: 0 }, pageNumber);
  return data.slice(0, 4);
}
