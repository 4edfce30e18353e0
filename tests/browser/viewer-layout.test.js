// Laying pages out: the page markup, stale layouts, targets, the backing store, the current page.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { makePdf } from "../support/pdf-fixtures.js";
import { clearEvents, eventsNamed, openPdf, VIEWER_TEST_TIMEOUT_MS, withViewerPage } from "./support/viewer-harness.js";
import { waitForScrollEnd } from "./support/scroll-wait.js";

/** Waits until the viewer's current layout has finished (its target page rendered). */
function layoutSettled(page) {
  return page.waitForFunction(() => globalThis.viewerEvents.some(([kind]) => kind === "layoutReady"));
}

describe("viewer: layout", () => {
  test("page markup and two layouts in a row", { timeout: VIEWER_TEST_TIMEOUT_MS }, async () => {
    const pdfs = { "/ten.pdf": await makePdf({ pages: 10, size: [300, 400] }) };
    await withViewerPage({ pdfs }, async (page) => {
      await openPdf(page, "/ten.pdf");
      await clearEvents(page);
      // The first layout is superseded while it builds its page views.
      const outcome = await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        viewer.scale = 1;
        const first = viewer.buildContinuousView(1);
        viewer.scale = 2;
        const second = viewer.buildContinuousView(1);
        const settled = await Promise.allSettled([first, second]);
        return settled.map(({ status, reason }) => (status === "fulfilled" ? "done" : reason?.name));
      });
      assert.equal(outcome[1], "done");
      assert.ok(["done", "RenderingCancelledException"].includes(outcome[0]), `first layout: ${outcome[0]}`);
      const articles = await page.evaluate(() =>
        [...document.querySelectorAll("#testPagesContainer > article")].map((article) => ({
          number: article.dataset.pageNumber,
          classes: article.className,
          shell: [...article.children[0].children].map((child) => `${child.localName}.${child.className}`),
          shellWidth: article.children[0].style.width,
          scaleFactor: article.children[0].style.getPropertyValue("--scale-factor"),
          label: article.children[1].className + ":" + article.children[1].textContent,
        })),
      );
      assert.equal(articles.length, 10, "exactly one article per page");
      assert.deepEqual(
        articles.map(({ number }) => number),
        ["1", "2", "3", "4", "5", "6", "7", "8", "9", "10"],
      );
      for (const article of articles) {
        assert.equal(article.shellWidth, "600px", `page ${article.number} at the later scale`);
        assert.equal(article.scaleFactor, "2");
        assert.deepEqual(article.shell, [
          "canvas.pdf-canvas",
          "canvas.highlight-canvas",
          "div.textLayer",
          "div.linkLayer interactive",
          "canvas.annotation-canvas pass-through",
        ]);
        assert.equal(article.label, `page-label:Página ${article.number}`);
      }
      assert.match(articles[0].classes, /^pdf-page( is-rendered)?$/);
      assert.deepEqual(await eventsNamed(page, "layoutReady"), [{ pageNumber: 1, pageCount: 10, scale: 2 }]);
      const marks = await page.evaluate(() => {
        const shell = document.querySelector("#testPagesContainer .page-shell");
        return [".highlight-canvas", ".annotation-canvas"].map(
          (selector) => shell.querySelector(selector).dataset.pageNumber,
        );
      });
      assert.deepEqual(marks, ["1", "1"]);
    });
  });

  test("layout targets are clamped to the document", { timeout: VIEWER_TEST_TIMEOUT_MS }, async (t) => {
    const pdfs = { "/ten.pdf": await makePdf({ pages: 10, size: [300, 400] }) };
    await withViewerPage({ pdfs }, async (page) => {
      await openPdf(page, "/ten.pdf");
      for (const [target, expected] of [
        [0, 1],
        ["x", 1],
        [99, 10],
        [4, 4],
      ]) {
        await t.test(`target ${JSON.stringify(target)}`, async () => {
          await clearEvents(page);
          await page.evaluate((target) => globalThis.viewer.buildContinuousView(target), target);
          const [ready] = await eventsNamed(page, "layoutReady");
          assert.equal(ready.pageNumber, expected);
          const top = await page.evaluate(
            (expected) =>
              document.querySelector(`#testPagesContainer [data-page-number="${expected}"]`).getBoundingClientRect()
                .top - document.getElementById("testViewerArea").getBoundingClientRect().top,
            expected,
          );
          assert.ok(expected === 10 || Math.abs(top) < 40, `page ${expected} scrolled to the top (${top})`);
        });
      }
      // A stored view state is untrusted input.
      const restored = [];
      for (const state of [{ pageNumber: 99, scale: 0 }, {}, { pageNumber: "3", scale: 9 }, null]) {
        await page.evaluate((state) => globalThis.viewer.restoreViewState(state), state);
        restored.push(await page.evaluate(() => globalThis.viewer.getViewState()));
      }
      assert.deepEqual(restored, [
        { pageNumber: 10, scale: 1.2 },
        { pageNumber: 1, scale: 1.2 },
        { pageNumber: 3, scale: 3.5 },
        { pageNumber: 1, scale: 1.2 },
      ]);
    });
  });

  test("the page canvas follows a device pixel ratio of 1.5", { timeout: VIEWER_TEST_TIMEOUT_MS }, async () => {
    const pdfs = { "/odd.pdf": await makePdf({ pages: 2, size: [612.5, 792.3] }) };
    await withViewerPage({ pdfs, deviceScaleFactor: 1.5 }, async (page) => {
      await openPdf(page, "/odd.pdf");
      await page.evaluate(() => globalThis.viewer.restoreViewState({ scale: 1 }));
      const canvas = await page.evaluate(() => {
        const element = document.querySelector('#testPagesContainer [data-page-number="1"] .pdf-canvas');
        return {
          width: element.width,
          height: element.height,
          cssWidth: element.style.width,
          cssHeight: element.style.height,
        };
      });
      assert.deepEqual(canvas, { width: 918, height: 1188, cssWidth: "612.5px", cssHeight: "792.3px" });
      const [prepared] = await eventsNamed(page, "prepared");
      assert.deepEqual(prepared, {
        pageNumber: 1,
        canvas: "annotation-canvas pass-through",
        highlightCanvas: "highlight-canvas",
        textLayer: "textLayer",
        width: 612.5,
        height: 792.3,
      });
    });
  });

  test("scrolling follows the current page; navigation moves it", { timeout: VIEWER_TEST_TIMEOUT_MS }, async () => {
    const pdfs = { "/ten.pdf": await makePdf({ pages: 10, size: [300, 400] }) };
    await withViewerPage({ pdfs }, async (page) => {
      await openPdf(page, "/ten.pdf");
      await page.evaluate(() => globalThis.viewer.restoreViewState({ pageNumber: 1, scale: 1 }));
      await layoutSettled(page);
      await clearEvents(page);
      // Bring page 6 to the top of the area: it shows most.
      await page.evaluate(() => {
        const area = document.getElementById("testViewerArea");
        const article = document.querySelector('#testPagesContainer [data-page-number="6"]');
        area.scrollTop += article.getBoundingClientRect().top - area.getBoundingClientRect().top;
      });
      await page.waitForFunction(() => globalThis.viewer.pageNumber === 6);
      assert.deepEqual((await eventsNamed(page, "pageChanged")).at(-1), { pageNumber: 6, pageCount: 10, scale: 1 });

      // Smooth scrolling passes other pages on its way: the current page follows, then settles.
      await page.evaluate(() => globalThis.viewer.next());
      await page.waitForFunction(() => globalThis.viewer.pageNumber === 7);
      await waitForScrollEnd(page, "testViewerArea");
      await page.evaluate(() => globalThis.viewer.previous());
      await page.waitForFunction(() => globalThis.viewer.pageNumber === 6);
      await page.evaluate(() => globalThis.viewer.scrollToPage(10, "auto"));
      await page.evaluate(() => globalThis.viewer.next());
      assert.equal(await page.evaluate(() => globalThis.viewer.pageNumber), 10, "next on the last page does nothing");
      await page.evaluate(() => globalThis.viewer.scrollToPage(1, "auto"));
      await page.evaluate(() => globalThis.viewer.previous());
      assert.equal(await page.evaluate(() => globalThis.viewer.pageNumber), 1, "previous on page 1 does nothing");

      // The bottom edge of page 3 lands at 30 % of the area's height.
      await page.evaluate(() => globalThis.viewer.scrollToPoint(3, 1.5));
      await waitForScrollEnd(page, "testViewerArea");
      const offset = await page.evaluate(() => {
        const area = document.getElementById("testViewerArea").getBoundingClientRect();
        const shell = document
          .querySelector('#testPagesContainer [data-page-number="3"] .page-shell')
          .getBoundingClientRect();
        return (shell.bottom - area.top) / area.height;
      });
      assert.ok(Math.abs(offset - 0.3) < 0.01, `bottom of page 3 at ${offset} of the height`);
      const prepared = (await eventsNamed(page, "prepared")).map(({ pageNumber }) => pageNumber);
      assert.equal(new Set(prepared).size, prepared.length, "onPagePrepared once per page view");
    });
  });
});
