// The viewer as a caller (a later viewer module, a subclass) reaches it: the destination look-ups, the
// link layer build of one page view, the render observer of a layout, and a page view's render state.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { makeLinkedPdf, makePdf } from "../support/pdf-fixtures.js";
import { openPdf, VIEWER_TEST_TIMEOUT_MS, withViewerPage } from "./support/viewer-harness.js";

const TEST = { timeout: VIEWER_TEST_TIMEOUT_MS };

describe("viewer: link operations on the viewer", () => {
  test("destinations resolve, link layers build and the render observer follows the layout", TEST, async () => {
    const pdf = await makeLinkedPdf({
      pages: [{}, {}, { mediaBox: [0, 200, 612, 792] }],
      links: [{ page: 1, rect: [100, 700, 200, 720], dest: { page: 2, mode: "Fit" } }],
      named: { capitulo: { page: 3, mode: "XYZ", args: [0, 496, null] } },
    });
    await withViewerPage({ pdfs: { "/links.pdf": pdf } }, async (page) => {
      await openPdf(page, "/links.pdf");
      const seen = await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        const before = viewer.renderObserver;
        await viewer.buildContinuousView(1);
        const observing = viewer.renderObserver instanceof IntersectionObserver;
        const named = await viewer.resolveDestination("capitulo");
        const namedPage = await viewer.resolveDestinationPage(named[0]);
        const byIndex = await viewer.resolveDestinationPage(1);
        const unknown = await viewer.resolveDestination(42);
        const y = Math.round((await viewer.resolveDestinationY(named, namedPage)) * 1000) / 1000;
        const fitY = await viewer.resolveDestinationY([named[0], { name: "Fit" }], namedPage);
        const view = viewer.pageViews.get(1);
        await viewer.renderLinkLayer(view, viewer.layoutToken);
        const hitboxes = view.linkLayer.children.length;
        // A build for a layout that is gone leaves the layer empty and still resolves.
        await viewer.renderLinkLayer(view, viewer.layoutToken - 1);
        const staleHitboxes = view.linkLayer.children.length;
        await viewer.close();
        return {
          before,
          observing,
          namedPage,
          byIndex,
          unknown,
          y,
          fitY,
          hitboxes,
          staleHitboxes,
          after: viewer.renderObserver,
        };
      });
      assert.deepEqual(seen, {
        before: null,
        observing: true,
        namedPage: 3,
        byIndex: 2,
        unknown: null,
        y: 0.5,
        fitY: 0,
        hitboxes: 1,
        staleHitboxes: 0,
        after: null,
      });
    });
  });
});

describe("viewer: a page view's render state", () => {
  test("the render in flight, its tasks and the announcement read from the page view", TEST, async () => {
    const pdf = await makePdf({ pages: 2, text: (pageNumber) => `Página de teste ${pageNumber}` });
    await withViewerPage({ pdfs: { "/two.pdf": pdf } }, async (page) => {
      await openPdf(page, "/two.pdf");
      const seen = await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        await viewer.buildContinuousView(1);
        const view = viewer.pageViews.get(2);
        const fresh = {
          rendering: view.rendering,
          task: view.renderTask,
          text: view.textTask,
          announced: view.annotationRegistered,
        };
        // The library's text layer puts its text in place while it is the page view's text task.
        const textTaskSeen = new Promise((resolve) =>
          new MutationObserver((_, observer) => {
            observer.disconnect();
            resolve(typeof view.textTask?.cancel === "function");
          }).observe(view.textLayer, { childList: true }),
        );
        const render = viewer.renderPage(2);
        const running = {
          shared: view.rendering === render,
          task: view.renderTask !== null,
          announced: view.annotationRegistered,
        };
        await render;
        // Seen before the render ended, or never: a text layer that never showed fails here at once.
        running.text = await Promise.race([textTaskSeen, false]);
        const done = {
          rendering: view.rendering,
          task: view.renderTask,
          text: view.textTask,
          announced: view.annotationRegistered,
          rendered: view.rendered,
        };
        return { fresh, running, done };
      });
      assert.deepEqual(seen, {
        fresh: { rendering: null, task: null, text: null, announced: false },
        running: { shared: true, task: true, announced: true, text: true },
        done: { rendering: null, task: null, text: null, announced: true, rendered: true },
      });
    });
  });
});

/**
 * Runs `body` with a document whose first page links to the top of page 2 open in the test viewer.
 * @param {number} pageCount
 * @param {(page: import("playwright-core").Page) => Promise<void>} body
 */
async function withLinkedDocument(pageCount, body) {
  const pdf = await makeLinkedPdf({
    pages: Array.from({ length: pageCount }, () => ({})),
    links: [{ page: 1, rect: [100, 700, 200, 720], dest: { page: 2, mode: "XYZ", args: [0, 792, null] } }],
  });
  await withViewerPage({ pdfs: { "/link.pdf": pdf } }, async (page) => {
    await openPdf(page, "/link.pdf");
    await body(page);
  });
}

describe("viewer: a click on an internal link", () => {
  test("goes through the viewer's openPdfDestination, so a later viewer can take it over", TEST, async () => {
    await withLinkedDocument(2, async (page) => {
      const asked = await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        await viewer.buildContinuousView(1);
        const destinations = [];
        viewer.openPdfDestination = async (destination) => {
          destinations.push(Array.isArray(destination) ? destination[1]?.name : destination);
        };
        document.querySelector('#testPagesContainer .pdf-page[data-page-number="1"] .pdf-link-hitbox').click();
        await new Promise((done) => setTimeout(done, 0));
        return destinations;
      });
      assert.deepEqual(asked, ["XYZ"]);
    });
  });

  test(
    "looks its destination up through the viewer's own methods, which a later viewer can replace",
    TEST,
    async () => {
      await withLinkedDocument(3, async (page) => {
        const steps = await page.evaluate(async () => {
          const viewer = globalThis.viewer;
          await viewer.buildContinuousView(1);
          const seen = [];
          const resolveDestination = viewer.resolveDestination.bind(viewer);
          viewer.resolveDestination = async (destination) => {
            seen.push("destination");
            return resolveDestination(destination);
          };
          viewer.resolveDestinationPage = async () => {
            seen.push("page");
            return 3;
          };
          viewer.resolveDestinationY = async (_explicit, pageNumber) => {
            seen.push(`height on page ${pageNumber}`);
            return 0.25;
          };
          const scrolled = new Promise((resolve) => {
            viewer.scrollToPoint = async (pageNumber, y) => resolve(`scroll to page ${pageNumber} at ${y}`);
          });
          document.querySelector('#testPagesContainer .pdf-page[data-page-number="1"] .pdf-link-hitbox').click();
          seen.push(await scrolled);
          return seen;
        });
        assert.deepEqual(steps, ["destination", "page", "height on page 3", "scroll to page 3 at 0.25"]);
      });
    },
  );
});
