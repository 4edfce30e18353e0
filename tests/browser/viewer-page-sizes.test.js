// A layout ends once its target page is drawn, before the library has handed over every page: the
// pages still on their way stand at the first page's size and take their own once they arrive, while
// the view stays on the page it shows.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { makePdf } from "../support/pdf-fixtures.js";
import { clearEvents, eventsNamed, openPdf, VIEWER_TEST_TIMEOUT_MS, withViewerPage } from "./support/viewer-harness.js";

const TEST = { timeout: VIEWER_TEST_TIMEOUT_MS };
const PAGES = 400;
const FIRST_SIZE = [300, 400];
const LATER_SIZE = [200, 600];
/** Pages past this one are wider again: sizes change below the target as well as above it. */
const WIDE_FROM = 300;
const WIDE_SIZE = [500, 300];

/** @param {number} pageNumber */
function pageSize(pageNumber) {
  if (pageNumber === 1) {
    return FIRST_SIZE;
  }
  return pageNumber >= WIDE_FROM ? WIDE_SIZE : LATER_SIZE;
}

/**
 * Runs in the page: holds back every page but the first and the target in the library's answers until
 * `releasePages` is called, as a slow worker would, so that the layout ends before they arrive. Scroll
 * anchoring is off, as in the desktop program's engine, which lacks it.
 * @param {number} target
 */
function holdBackPages(target) {
  const viewer = globalThis.viewer;
  viewer.viewerArea.style.overflowAnchor = "none";
  const pdf = viewer.pdf;
  const getPage = pdf.getPage.bind(pdf);
  const released = new Promise((resolve) => (globalThis.releasePages = resolve));
  pdf.getPage = (pageNumber) =>
    pageNumber === 1 || pageNumber === target ? getPage(pageNumber) : released.then(() => getPage(pageNumber));
}

/** Runs in the page: where the target's article stands in the area, and whether it is drawn. */
function targetPlace(target) {
  const viewer = globalThis.viewer;
  const area = viewer.viewerArea.getBoundingClientRect();
  const article = document.querySelector(`#testPagesContainer .pdf-page[data-page-number="${target}"]`);
  return {
    offset: Math.round(article.getBoundingClientRect().top - area.top),
    pageNumber: viewer.pageNumber,
    rendered: article.classList.contains("is-rendered"),
  };
}

/** Resolves once every page shell has its own page's size at scale 1. */
function allPagesInPlace(page) {
  return page.waitForFunction(
    ({ first, later, wide, wideFrom }) =>
      [...document.querySelectorAll("#testPagesContainer .page-shell")].every((shell, index) => {
        const pageNumber = index + 1;
        const [width, height] = pageNumber === 1 ? first : pageNumber >= wideFrom ? wide : later;
        return shell.style.width === `${width}px` && shell.style.height === `${height}px`;
      }),
    { first: FIRST_SIZE, later: LATER_SIZE, wide: WIDE_SIZE, wideFrom: WIDE_FROM },
    { polling: 100 },
  );
}

const CASES = [
  { name: "a target far down, below pages taller than the first", target: 250 },
  { name: "a target among the wider pages at the end", target: 350 },
  { name: "the first page as target", target: 1 },
];

describe("viewer: pages of other sizes than the first", () => {
  test("take their own size once they arrive, and the view stays on the target", TEST, async (t) => {
    const pdfs = { "/mixed.pdf": await makePdf({ pages: PAGES, size: pageSize }) };
    await withViewerPage({ pdfs }, async (page) => {
      for (const { name, target } of CASES) {
        await t.test(name, async () => {
          await openPdf(page, "/mixed.pdf");
          await clearEvents(page);
          await page.evaluate(`globalThis.targetPlace = ${targetPlace}`);
          await page.evaluate(holdBackPages, target);
          const atLayoutEnd = await page.evaluate(async (target) => {
            await globalThis.viewer.restoreViewState({ pageNumber: target, scale: 1 });
            return globalThis.targetPlace(target);
          }, target);
          assert.equal(atLayoutEnd.pageNumber, target);
          assert.equal(atLayoutEnd.rendered, true, "the target is drawn when the layout ends");
          const standIns = await page.evaluate(() =>
            [...document.querySelectorAll("#testPagesContainer .page-shell")]
              .slice(1)
              .filter((shell) => shell.childElementCount === 0)
              .map((shell) => [shell.style.width, shell.style.height].join(" ")),
          );
          assert.equal(standIns.length, target === 1 ? PAGES - 1 : PAGES - 2, "the other pages are on their way");
          assert.ok(
            standIns.every((size) => size === `${FIRST_SIZE[0]}px ${FIRST_SIZE[1]}px`),
            "at the first page's size",
          );

          await page.evaluate(() => globalThis.releasePages());
          await allPagesInPlace(page);
          const settled = await page.evaluate((target) => globalThis.targetPlace(target), target);
          assert.deepEqual(settled, atLayoutEnd, "the target stays where the layout put it");
          assert.deepEqual(await eventsNamed(page, "layoutReady"), [
            { pageNumber: target, pageCount: PAGES, scale: 1 },
          ]);

          const prepared = await eventsNamed(page, "prepared");
          assert.ok(prepared.length > 0);
          for (const { pageNumber, width, height } of prepared) {
            assert.deepEqual([width, height], pageSize(pageNumber), `page ${pageNumber} is prepared at its own size`);
          }
        });
      }
    });
  });

  test("a page the user scrolls to while pages arrive renders once it is there", TEST, async () => {
    const pdfs = { "/mixed.pdf": await makePdf({ pages: PAGES, size: pageSize }) };
    await withViewerPage({ pdfs }, async (page) => {
      await openPdf(page, "/mixed.pdf");
      await page.evaluate(holdBackPages, 1);
      await page.evaluate(async () => {
        await globalThis.viewer.restoreViewState({ pageNumber: 1, scale: 1 });
        // As a user drags the scroll bar to the end while the pages are on their way.
        await globalThis.viewer.scrollToPage(globalThis.viewer.pdf.numPages, "auto");
        globalThis.releasePages();
      });
      await allPagesInPlace(page);
      await page.waitForFunction(
        (last) =>
          document
            .querySelector(`#testPagesContainer .pdf-page[data-page-number="${last}"]`)
            .classList.contains("is-rendered"),
        PAGES,
        { polling: 100 },
      );
    });
  });
});
