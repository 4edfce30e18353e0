// A long document keeps a bounded number of rendered pages: far pages give their canvases back and
// are prepared and rendered again, so their marks are drawn again, when the user comes back.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { makePdf } from "../support/pdf-fixtures.js";
import { eventsNamed, openPdf, VIEWER_TEST_TIMEOUT_MS, withViewerPage } from "./support/viewer-harness.js";

const PAGES = 45;

/** Pages whose canvas holds a backing store, and pages marked rendered. */
function renderedState(page) {
  return page.evaluate(() => {
    const articles = [...document.querySelectorAll("#testPagesContainer .pdf-page")];
    return {
      withCanvas: articles.filter((article) => article.querySelector(".pdf-canvas").width > 0).length,
      marked: articles.filter((article) => article.classList.contains("is-rendered")).length,
    };
  });
}

describe("viewer: bounded rendered set", () => {
  test(
    "scrolling through keeps few canvases and renders far pages again on return",
    { timeout: VIEWER_TEST_TIMEOUT_MS },
    async () => {
      const pdfs = { "/long.pdf": await makePdf({ pages: PAGES, size: [300, 400] }) };
      await withViewerPage({ pdfs }, async (page) => {
        await openPdf(page, "/long.pdf");
        await page.evaluate(() => globalThis.viewer.restoreViewState({ pageNumber: 1, scale: 0.6 }));
        // Scroll down one area height at a time, letting the pages in view render before going on.
        await page.evaluate(async () => {
          const area = document.getElementById("testViewerArea");
          const nextFrame = () => new Promise((done) => requestAnimationFrame(done));
          const inViewRendered = () =>
            [...document.querySelectorAll("#testPagesContainer .pdf-page")].every((article) => {
              const box = article.getBoundingClientRect();
              return box.bottom < 0 || box.top > area.clientHeight || article.classList.contains("is-rendered");
            });
          while (area.scrollTop + area.clientHeight < area.scrollHeight - 1) {
            area.scrollTop += area.clientHeight;
            do {
              await nextFrame();
            } while (!inViewRendered());
          }
        });
        const atEnd = await renderedState(page);
        // A 700 px area with 1000 px margins holds at most eleven 240 px pages near; a few more may stay.
        assert.ok(
          atEnd.withCanvas <= 21 && atEnd.withCanvas === atEnd.marked,
          `after the scroll: ${JSON.stringify(atEnd)}`,
        );
        assert.ok(atEnd.withCanvas >= 5, "the pages near the end are rendered");

        await page.evaluate(() => globalThis.viewer.scrollToPage(1, "auto"));
        await page.waitForFunction(() =>
          document.querySelector('#testPagesContainer [data-page-number="1"]').classList.contains("is-rendered"),
        );
        const firstCanvas = await page.evaluate(() => document.querySelector("#testPagesContainer .pdf-canvas").width);
        assert.equal(firstCanvas, 180, "page 1 has its backing store again");
        const renders = (await eventsNamed(page, "rendered")).filter(({ pageNumber }) => pageNumber === 1).length;
        const prepared = (await eventsNamed(page, "prepared")).filter(({ pageNumber }) => pageNumber === 1).length;
        assert.deepEqual(
          { renders, prepared },
          { renders: 2, prepared: 2 },
          "prepared again for its marks, then rendered again",
        );
      });
    },
  );
});
