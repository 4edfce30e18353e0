// Zoom through the viewer: buttons, fit to width, and Ctrl+wheel about the pointer.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { makePdf } from "../support/pdf-fixtures.js";
import { clearEvents, eventsNamed, openPdf, VIEWER_TEST_TIMEOUT_MS, withViewerPage } from "./support/viewer-harness.js";

const PAGE_SIZE = [300, 400];

/** Records, for every wheel event that reaches the document, whether the viewer prevented it. */
function recordWheelOutcomes(page) {
  return page.evaluate(() => {
    globalThis.wheelPrevented = [];
    document.addEventListener("wheel", (event) => globalThis.wheelPrevented.push(event.defaultPrevented));
  });
}

/** The page and the position within its page box (fractions) under a client point. */
function pagePointAt(page, x, y) {
  return page.evaluate(
    ({ x, y }) => {
      const shell = document.elementFromPoint(x, y)?.closest(".page-shell");
      if (!shell) {
        return null;
      }
      const box = shell.getBoundingClientRect();
      return {
        pageNumber: Number(shell.parentElement.dataset.pageNumber),
        xRatio: (x - box.left) / box.width,
        yRatio: (y - box.top) / box.height,
        width: box.width,
        height: box.height,
      };
    },
    { x, y },
  );
}

/** A client point at the given fractions of a page's box. */
function clientPointOnPage(page, pageNumber, xRatio, yRatio) {
  return page.evaluate(
    ({ pageNumber, xRatio, yRatio }) => {
      const box = document
        .querySelector(`#testPagesContainer [data-page-number="${pageNumber}"] .page-shell`)
        .getBoundingClientRect();
      return { x: box.left + box.width * xRatio, y: box.top + box.height * yRatio };
    },
    { pageNumber, xRatio, yRatio },
  );
}

/** Ctrl+wheel at the mouse position, as one burst of the given deltas. */
async function ctrlWheel(page, deltas) {
  await page.keyboard.down("Control");
  for (const delta of deltas) {
    await page.mouse.wheel(0, delta);
  }
  await page.keyboard.up("Control");
}

/** Waits until no wheel zoom is pending or running any more. */
function wheelZoomIdle(page) {
  return page.waitForFunction(() => {
    const viewer = globalThis.viewer;
    return !viewer.wheelZoomRequest && !viewer.wheelZoomTimer && !viewer.wheelZoomRunning;
  });
}

describe("viewer: zoom", () => {
  test("Ctrl+wheel keeps the point under the pointer", { timeout: VIEWER_TEST_TIMEOUT_MS }, async () => {
    const pdfs = { "/five.pdf": await makePdf({ pages: 5, size: PAGE_SIZE }) };
    await withViewerPage({ pdfs }, async (page) => {
      await openPdf(page, "/five.pdf");
      // Pages wider than the area, so that the view can move sideways as well.
      await page.evaluate(() => globalThis.viewer.restoreViewState({ pageNumber: 2, scale: 3 }));
      await page.evaluate(() => {
        const area = document.getElementById("testViewerArea");
        area.scrollLeft = 20;
        // The app scrolls smoothly; the anchor must land at once all the same.
        area.style.scrollBehavior = "smooth";
      });
      await recordWheelOutcomes(page);

      // Two zooms in a row, each about a different point, one in and one out.
      for (const { ratios, delta, scale } of [
        { ratios: [0.3, 0.1], delta: -100, scale: 3.36 },
        // Zooming out moves the view left; the point must lie where the scroll range allows that.
        { ratios: [0.25, 0.15], delta: 100, scale: 3 },
      ]) {
        const point = await clientPointOnPage(page, 2, ...ratios);
        await page.mouse.move(point.x, point.y);
        const before = await pagePointAt(page, point.x, point.y);
        await ctrlWheel(page, [delta]);
        await page.waitForFunction((scale) => globalThis.viewer.scale === scale, scale);
        await wheelZoomIdle(page);
        const after = await pagePointAt(page, point.x, point.y);
        assert.equal(after.pageNumber, before.pageNumber);
        // Within one CSS pixel of where it was on the page.
        assert.ok(Math.abs(after.xRatio - before.xRatio) * after.width < 1, `x: ${before.xRatio} -> ${after.xRatio}`);
        assert.ok(Math.abs(after.yRatio - before.yRatio) * after.height < 1, `y: ${before.yRatio} -> ${after.yRatio}`);
      }
      assert.deepEqual(await page.evaluate(() => globalThis.wheelPrevented), [true, true]);
    });
  });

  test("what Ctrl+wheel leaves alone", { timeout: VIEWER_TEST_TIMEOUT_MS }, async () => {
    const pdfs = { "/five.pdf": await makePdf({ pages: 5, size: PAGE_SIZE }) };
    await withViewerPage({ pdfs }, async (page) => {
      await page.mouse.move(300, 300);
      await recordWheelOutcomes(page);
      // No document: the event passes untouched.
      await ctrlWheel(page, [-100]);
      await openPdf(page, "/five.pdf");
      await page.evaluate(() => globalThis.viewer.restoreViewState({ pageNumber: 1, scale: 1 }));
      await clearEvents(page);

      // Without Ctrl the area scrolls as usual.
      await page.mouse.wheel(0, 200);
      await page.waitForFunction(() => document.getElementById("testViewerArea").scrollTop > 0);
      // A burst that sums to nothing lays nothing out.
      await ctrlWheel(page, [100, -100]);
      await wheelZoomIdle(page);
      // At the top of the range a push away changes nothing, yet the page does not zoom either.
      await page.evaluate(() => globalThis.viewer.restoreViewState({ pageNumber: 1, scale: 3.5 }));
      await clearEvents(page);
      await ctrlWheel(page, [-100]);
      // Its event has arrived (the fifth recorded) before the zoom can be idle after it.
      await page.waitForFunction(() => globalThis.wheelPrevented.length === 5);
      await wheelZoomIdle(page);

      assert.deepEqual(await page.evaluate(() => globalThis.wheelPrevented), [false, false, true, true, true]);
      assert.equal(await page.evaluate(() => globalThis.viewer.scale), 3.5);
      assert.deepEqual(await eventsNamed(page, "cleared"), [], "no layout at the limit");
    });
  });

  test("zoom buttons and fit to width keep the current page", { timeout: VIEWER_TEST_TIMEOUT_MS }, async () => {
    const pdfs = { "/five.pdf": await makePdf({ pages: 5, size: PAGE_SIZE }) };
    await withViewerPage({ pdfs }, async (page) => {
      const withoutDocument = await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        await Promise.all([
          viewer.zoomIn(),
          viewer.zoomOut(),
          viewer.fitWidth(),
          viewer.next(),
          viewer.scrollToPoint(2),
        ]);
        return viewer.getViewState();
      });
      assert.deepEqual(withoutDocument, { pageNumber: 1, scale: 1.2 });

      await openPdf(page, "/five.pdf");
      await page.evaluate(() => globalThis.viewer.restoreViewState({ pageNumber: 3 }));
      const states = [];
      for (const operation of ["zoomIn", "zoomIn", "zoomOut", "fitWidth"]) {
        await page.evaluate((operation) => globalThis.viewer[operation](), operation);
        states.push(
          await page.evaluate(() => ({
            ...globalThis.viewer.getViewState(),
            shellWidth: document.querySelector('#testPagesContainer [data-page-number="3"] .page-shell').style.width,
            top: Math.round(
              document.querySelector('#testPagesContainer [data-page-number="3"]').getBoundingClientRect().top -
                document.getElementById("testViewerArea").getBoundingClientRect().top,
            ),
          })),
        );
      }
      const fitted = await page.evaluate(
        (width) => (document.getElementById("testViewerArea").clientWidth - 92) / width,
        PAGE_SIZE[0],
      );
      assert.deepEqual(
        states.map(({ pageNumber, scale }) => ({ pageNumber, scale })),
        [
          { pageNumber: 3, scale: 1.4 },
          { pageNumber: 3, scale: 1.6 },
          { pageNumber: 3, scale: 1.4 },
          { pageNumber: 3, scale: fitted },
        ],
      );
      assert.equal(states[3].shellWidth, `${PAGE_SIZE[0] * fitted}px`);
      for (const { top } of states) {
        assert.ok(top >= 0 && top < 40, `page 3 stays at the top (${top})`);
      }
    });
  });
});
