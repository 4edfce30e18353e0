// Documents with pages that the PDF library cannot read (a page-tree entry that is not a dictionary):
// such a page stands in the layout as a page that says so, sized like its neighbours, never prepared
// for marks, and the other pages work as usual. A document none of whose pages can be read still fails.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { makePdfWithUnreadablePages } from "../support/pdf-fixtures.js";
import { eventsNamed, openPdf, VIEWER_TEST_TIMEOUT_MS, withViewerPage } from "./support/viewer-harness.js";

const TEST = { timeout: VIEWER_TEST_TIMEOUT_MS };
const UNREADABLE_TEXT = "Não foi possível ler esta página.";
const LIBRARY_ERROR = "Page dictionary kid reference points to wrong type of object.";
/** How long a page scrolled into view may take to show its contents on a busy machine. */
const SHOWN_TIMEOUT_MS = 30_000;

const CASES = [
  { name: "the last page damaged", unreadable: [5] },
  { name: "a middle page damaged", unreadable: [3] },
  { name: "the first page damaged", unreadable: [1] },
  { name: "two pages damaged", unreadable: [2, 4] },
];

/**
 * Runs in the page: every page article of the test viewer. Only what does not wait for the page to be
 * drawn is read: the contents of a page far from view are skipped until it comes near (the styles'
 * `content-visibility`), so what a page shows is read with {@link shownInView}.
 */
function readArticles() {
  return [...document.querySelectorAll("#testPagesContainer .pdf-page")].map((article) => {
    const shell = article.querySelector(".page-shell").getBoundingClientRect();
    return {
      pageNumber: Number(article.dataset.pageNumber),
      unreadable: article.classList.contains("is-unreadable"),
      rendered: article.classList.contains("is-rendered"),
      shellText: article.querySelector(".page-shell").textContent.trim(),
      layers: article.querySelectorAll("canvas, .textLayer, .linkLayer").length,
      size: [Math.round(shell.width), Math.round(shell.height)],
      text: article.querySelector(".textLayer")?.textContent.replace(/\s+/g, "") ?? null,
      links: [...article.querySelectorAll(".pdf-link-hitbox")].map((hitbox) => hitbox.getAttribute("href")),
    };
  });
}

/** @param {import("playwright-core").Page} page */
const pageArticles = (page) => page.evaluate(readArticles);

/**
 * The text a page's box shows the person once the page is scrolled into view: waited for, since a page
 * that comes near the view shows its contents only from a later frame on.
 * @param {import("playwright-core").Page} page
 * @param {number} pageNumber
 * @returns {Promise<string>}
 */
async function shownInView(page, pageNumber) {
  await page.evaluate((number) => globalThis.viewer.scrollToPage(number, "auto"), pageNumber);
  const shown = await page.waitForFunction(
    (number) =>
      document
        .querySelector(`#testPagesContainer .pdf-page[data-page-number="${number}"] .page-shell`)
        .innerText.trim() || false,
    pageNumber,
    { timeout: SHOWN_TIMEOUT_MS },
  );
  return shown.jsonValue();
}

/** Renders every page, from the first to the last, as scrolling through the document does. */
function renderAll(page) {
  return page.evaluate(async () => {
    const viewer = globalThis.viewer;
    for (const pageNumber of viewer.pageViews.keys()) {
      await viewer.scrollToPage(pageNumber, "auto");
    }
  });
}

describe("viewer: pages the library cannot read", () => {
  test("stand in the layout as pages that say so, and the rest of the document works", TEST, async (t) => {
    const pdfs = Object.fromEntries(
      CASES.map(({ unreadable }, index) => [
        `/damaged-${index}.pdf`,
        makePdfWithUnreadablePages({ pages: 5, unreadable, size: [400, 600] }),
      ]),
    );
    await withViewerPage({ pdfs }, async (page) => {
      for (const [index, { name, unreadable }] of CASES.entries()) {
        await t.test(name, async () => {
          const opened = await openPdf(page, `/damaged-${index}.pdf`);
          assert.equal(opened.pages, 5, "the page count counts every page");
          await page.evaluate(() => {
            globalThis.viewerEvents.length = 0;
            return globalThis.viewer.restoreViewState({ pageNumber: 1, scale: 1 });
          });
          await renderAll(page);

          const articles = await pageArticles(page);
          assert.deepEqual(
            articles.map(({ pageNumber }) => pageNumber),
            [1, 2, 3, 4, 5],
          );
          for (const article of articles) {
            const what = `page ${article.pageNumber}`;
            assert.deepEqual(article.size, [400, 600], `${what}: sized like its neighbours`);
            if (unreadable.includes(article.pageNumber)) {
              assert.deepEqual(
                { ...article, size: undefined },
                {
                  pageNumber: article.pageNumber,
                  unreadable: true,
                  rendered: false,
                  shellText: UNREADABLE_TEXT,
                  layers: 0,
                  size: undefined,
                  text: null,
                  links: [],
                },
                `${what}: says it cannot be read, and has nothing to draw on`,
              );
            } else {
              assert.equal(article.rendered, true, `${what}: rendered`);
              assert.equal(article.text, `Página${article.pageNumber}`, `${what}: its text layer`);
              assert.deepEqual(article.links, [`https://example.test/${article.pageNumber}`], `${what}: its link`);
            }
          }
          for (const pageNumber of unreadable) {
            assert.equal(await shownInView(page, pageNumber), UNREADABLE_TEXT, `page ${pageNumber} in view`);
          }
          const prepared = (await eventsNamed(page, "prepared")).map(({ pageNumber }) => pageNumber);
          assert.deepEqual(
            [...new Set(prepared)].sort(),
            [1, 2, 3, 4, 5].filter((number) => !unreadable.includes(number)),
            "only readable pages are prepared for marks",
          );

          // Navigation passes over an unreadable page and can stop on it.
          const visited = await page.evaluate(async () => {
            const viewer = globalThis.viewer;
            await viewer.scrollToPage(1, "auto");
            const pages = [viewer.pageNumber];
            for (let step = 0; step < 4; step++) {
              await viewer.next();
              pages.push(viewer.pageNumber);
            }
            return pages;
          });
          assert.deepEqual(visited, [1, 2, 3, 4, 5]);

          // A zoom lays the unreadable page out again at its neighbours' new size.
          await page.evaluate(() => globalThis.viewer.zoomIn());
          const zoomed = await page.evaluate(() => globalThis.viewer.scale);
          for (const article of await pageArticles(page)) {
            assert.deepEqual(
              article.size,
              [Math.round(400 * zoomed), Math.round(600 * zoomed)],
              `page ${article.pageNumber} after the zoom`,
            );
            assert.equal(article.unreadable, unreadable.includes(article.pageNumber));
          }
        });
      }
    });
  });

  test("fitting the width measures the first page that can be read", TEST, async () => {
    const pdf = makePdfWithUnreadablePages({ pages: 3, unreadable: [1], size: [450, 600] });
    await withViewerPage({ pdfs: { "/first.pdf": pdf }, area: { width: 900, height: 700 } }, async (page) => {
      await openPdf(page, "/first.pdf");
      // Read as the layout ends: afterwards the pages near the view render too.
      const [first, second] = await page.evaluate(`globalThis.viewer.fitWidth().then(${readArticles})`);
      assert.equal(first.unreadable, true);
      assert.equal(second.rendered, false, "only the target page renders at once");
      assert.ok(second.size[0] > 450, `page 2 fills the width: ${second.size}`);
      assert.deepEqual(first.size, second.size);
      assert.deepEqual(await eventsNamed(page, "layoutReady"), [
        { pageNumber: 1, pageCount: 3, scale: await page.evaluate(() => globalThis.viewer.scale) },
      ]);
    });
  });

  test("a link to an unreadable page brings its top edge to 30 % of the area", TEST, async () => {
    const pdf = makePdfWithUnreadablePages({ pages: 3, unreadable: [3] });
    await withViewerPage({ pdfs: { "/link.pdf": pdf } }, async (page) => {
      await openPdf(page, "/link.pdf");
      const landed = await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        await viewer.restoreViewState({ pageNumber: 1, scale: 1 });
        await viewer.openPdfDestination([2, { name: "XYZ" }, 0, 500, null]);
        const area = document.getElementById("testViewerArea");
        // The scroll may start some frames later on a busy machine: only stillness at page 3 counts.
        let last = -1;
        for (let still = 0, frames = 0; still < 10 && frames < 600; frames++) {
          await new Promise((done) => requestAnimationFrame(done));
          still = viewer.pageNumber === 3 && area.scrollTop === last ? still + 1 : 0;
          last = area.scrollTop;
        }
        const shell = document.querySelector('#testPagesContainer .pdf-page[data-page-number="3"] .page-shell');
        const areaBox = area.getBoundingClientRect();
        return {
          current: viewer.pageNumber,
          top: (shell.getBoundingClientRect().top - areaBox.top) / areaBox.height,
        };
      });
      assert.equal(landed.current, 3);
      assert.ok(Math.abs(landed.top - 0.3) < 0.01, `the page's top at ${landed.top}`);
      assert.deepEqual(await eventsNamed(page, "message"), [], "no notice");
    });
  });

  test("a document none of whose pages can be read still fails, with the library's error", TEST, async () => {
    const pdf = makePdfWithUnreadablePages({ pages: 3, unreadable: [1, 2, 3] });
    await withViewerPage({ pdfs: { "/none.pdf": pdf } }, async (page) => {
      await openPdf(page, "/none.pdf");
      const outcomes = await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        const outcome = (promise) =>
          promise.then(
            () => "resolved",
            (error) => error.message,
          );
        return {
          fitWidth: await outcome(viewer.fitWidth()),
          layout: await outcome(viewer.buildContinuousView(1)),
          articles: document.querySelectorAll("#testPagesContainer .pdf-page").length,
        };
      });
      assert.deepEqual(outcomes, { fitWidth: LIBRARY_ERROR, layout: LIBRARY_ERROR, articles: 0 });
      assert.deepEqual(await eventsNamed(page, "layoutReady"), []);
    });
  });
});
