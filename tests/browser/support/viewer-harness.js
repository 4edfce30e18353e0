// Drives the published PdfViewer on the real index page: a test document area laid over the page,
// a viewer of our own on it, its callbacks recorded, and generated PDFs served as routes.
import { after, before } from "node:test";

import { launchBrowser } from "./browser.js";
import { startStaticServer } from "./server.js";

export const VIEWER_TEST_TIMEOUT_MS = 90_000;

/**
 * @typedef {Object} ViewerPageOptions
 * @property {Record<string, Uint8Array|Buffer>} pdfs generated PDFs by route path
 * @property {number} [deviceScaleFactor]
 * @property {{ width: number, height: number }} [area] size of the test document area, CSS px
 */

/**
 * Serves the build with the PDFs, opens the index page in a fresh browser and builds a viewer over a
 * test document area. Runs `body`, closing browser and server whatever happens.
 * @template T
 * @param {ViewerPageOptions} options
 * @param {(page: import("playwright-core").Page, ctx: { requests: string[] }) => Promise<T>} body
 * @returns {Promise<T>}
 */
export async function withViewerPage(options, body) {
  const browser = await launchBrowser();
  try {
    return await withViewerPageIn(browser, options, body);
  } finally {
    await browser.close().catch(() => {});
  }
}

/**
 * One browser for the tests of a file (or suite), started before its first test and ended after its
 * last: on a busy machine a browser's start costs seconds. Each `withViewerPage` of the result still
 * serves its own PDFs and opens the page in a fresh context of that browser.
 * @returns {{ withViewerPage: typeof withViewerPage }}
 */
export function viewerBrowserForTests() {
  /** @type {{ browser?: import("playwright-core").Browser }} */
  const shared = {};
  before(async () => {
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close().catch(() => {});
  });
  return {
    withViewerPage: (options, body) =>
      withViewerPageIn(/** @type {import("playwright-core").Browser} */ (shared.browser), options, body),
  };
}

/**
 * {@link withViewerPage} in a new context of `browser`, closed with the server whatever happens.
 * @template T
 * @param {import("playwright-core").Browser} browser
 * @param {ViewerPageOptions} options
 * @param {(page: import("playwright-core").Page, ctx: { requests: string[] }) => Promise<T>} body
 * @returns {Promise<T>}
 */
async function withViewerPageIn(browser, { pdfs, deviceScaleFactor = 1, area = { width: 900, height: 700 } }, body) {
  const routes = Object.fromEntries(Object.entries(pdfs).map(([path, bytes]) => [path, Buffer.from(bytes)]));
  const server = await startStaticServer({ routes });
  let context;
  try {
    context = await browser.newContext({ deviceScaleFactor, viewport: { width: 1200, height: 900 } });
    const page = await context.newPage();
    const requests = [];
    page.on("request", (request) => requests.push(request.url()));
    await page.goto(server.url);
    await page.waitForFunction(() => typeof globalThis.PdfViewer === "function");
    await page.evaluate(installTestViewer, area);
    return await body(page, { requests });
  } finally {
    await context?.close().catch(() => {});
    await server.close();
  }
}

/**
 * Runs in the page: lays a fixed document area over everything and builds the viewer on it. Every
 * callback is recorded in `viewerEvents` as [name, payload].
 * @param {{ width: number, height: number }} area
 */
function installTestViewer({ width, height }) {
  // The app's own classes give the pages their real layout; scrolling is instant unless a test asks.
  const viewerArea = document.createElement("div");
  viewerArea.id = "testViewerArea";
  viewerArea.className = "viewer-area";
  viewerArea.style.cssText = `position:fixed;left:0;top:0;width:${width}px;height:${height}px;z-index:10000;scroll-behavior:auto`;
  const stage = document.createElement("section");
  stage.className = "document-stage";
  const pagesContainer = document.createElement("div");
  pagesContainer.id = "testPagesContainer";
  pagesContainer.className = "pages-container";
  stage.append(pagesContainer);
  viewerArea.append(stage);
  document.body.append(viewerArea);
  const events = [];
  globalThis.viewerEvents = events;
  // Elements in a payload are recorded by their class, so the records cross back to the test.
  const summary = (payload) =>
    payload && typeof payload === "object"
      ? Object.fromEntries(
          Object.entries(payload).map(([key, value]) => [key, value instanceof Element ? value.className : value]),
        )
      : payload;
  const record = (name) => (payload) => events.push([name, summary(payload)]);
  globalThis.viewer = new globalThis.PdfViewer(
    { pagesContainer, viewerArea },
    {
      onPagesCleared: record("cleared"),
      onPagePrepared: record("prepared"),
      onLayoutReady: record("layoutReady"),
      onPageChanged: record("pageChanged"),
      onPageRendered: record("rendered"),
      onMessage: record("message"),
    },
  );
}

/**
 * Opens a served PDF in the test viewer as a File.
 * @param {import("playwright-core").Page} page
 * @param {string} path route of the PDF
 * @param {string} [name] file name
 * @returns {Promise<{ pages: number, documentId: string, fileName: string }>}
 */
export function openPdf(page, path, name = "documento.pdf") {
  return page.evaluate(
    async ({ path, name }) => {
      const bytes = await (await fetch(path)).arrayBuffer();
      return globalThis.viewer.open(new File([bytes], name, { lastModified: 1700000000000 }));
    },
    { path, name },
  );
}

/**
 * The recorded callbacks of one kind.
 * @param {import("playwright-core").Page} page
 * @param {string} name
 */
export function eventsNamed(page, name) {
  return page.evaluate(
    (name) => globalThis.viewerEvents.filter(([kind]) => kind === name).map(([, payload]) => payload),
    name,
  );
}

/** Forgets the recorded callbacks. */
export function clearEvents(page) {
  return page.evaluate(() => {
    globalThis.viewerEvents.length = 0;
  });
}
