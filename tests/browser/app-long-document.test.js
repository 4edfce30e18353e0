// A long marked document in the whole application: however far the user scrolls, only the pages near
// the visible area (and a few recent ones) hold canvas backing stores, mark canvases included, and a
// page's marks come back when the user returns to it; a page drawn into a canvas that another page gave
// back shows only itself.
import assert from "node:assert/strict";
import { test } from "node:test";

import { PDFDocument, rgb } from "pdf-lib";

import { markedDraft } from "../support/marked-draft.js";
import { DRAFT_PREFIX, labelledPdf, labelledPdfId, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";
import { waitForScrollEnd } from "./support/scroll-wait.js";

const PAGES = 32;
const MARKED_EVERY = 4;
/** Pages near the visible area within the 1,000 px render margins, plus the few kept for scrolling back. */
const MAX_PAGES_WITH_STORES = 16;

/** Every canvas of the pages that holds a backing store, by page. */
function liveCanvases(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("#pagesContainer .pdf-page")].flatMap((article) =>
      [...article.querySelectorAll("canvas")]
        .filter((canvas) => canvas.width > 0 && canvas.height > 0)
        .map((canvas) => ({
          pageNumber: Number(article.dataset.pageNumber),
          kind: canvas.classList[0],
          rendered: article.classList.contains("is-rendered"),
          width: canvas.width,
          cssWidth: Number.parseFloat(canvas.style.width),
        })),
    ),
  );
}

/**
 * Scrolls the document area down by steps that skip no page (the render margins reach 1,000 px beyond
 * the area), letting the pages in view render each time.
 */
function scrollToEnd(page) {
  return page.evaluate(async () => {
    const area = document.getElementById("viewerArea");
    area.style.scrollBehavior = "auto";
    const nextFrame = () => new Promise((done) => requestAnimationFrame(done));
    const inViewRendered = () => {
      const box = area.getBoundingClientRect();
      return [...document.querySelectorAll("#pagesContainer .pdf-page")].every((article) => {
        const pageBox = article.getBoundingClientRect();
        return pageBox.bottom < box.top || pageBox.top > box.bottom || article.classList.contains("is-rendered");
      });
    };
    while (area.scrollTop + area.clientHeight < area.scrollHeight - 1) {
      area.scrollTop += 1500;
      do {
        await nextFrame();
      } while (!inViewRendered());
    }
    area.style.scrollBehavior = "";
  });
}

for (const deviceScaleFactor of [1, 2]) {
  test(
    `a long marked document keeps canvas memory bounded and redraws marks on return (pixel ratio ${deviceScaleFactor})`,
    TEST_TIMEOUT,
    async (t) => {
      await withApp(
        async (app) => {
          const { page } = app;
          await page.evaluate(
            ([key, value]) => localStorage.setItem(key, value),
            [DRAFT_PREFIX + labelledPdfId("longo"), JSON.stringify(markedDraft({ pages: PAGES, every: MARKED_EVERY }))],
          );
          await app.chooseFiles([pdfFile("longo.pdf", await labelledPdf("longo", { pages: PAGES }))]);
          await scrollToEnd(page);
          await page.waitForFunction(
            (last) => document.querySelector(`.pdf-page[data-page-number="${last}"]`).classList.contains("is-rendered"),
            PAGES,
          );

          await t.test("after the scroll only rendered pages hold stores, and few of them", async () => {
            const live = await liveCanvases(page);
            const stray = live.filter(({ rendered }) => !rendered);
            assert.deepEqual(stray, [], "a page that is not rendered holds no backing store");
            const pages = new Set(live.map(({ pageNumber }) => pageNumber));
            assert.ok(pages.size <= MAX_PAGES_WITH_STORES, `${pages.size} pages hold stores: ${[...pages]}`);
            assert.ok(pages.has(PAGES), "the last page is rendered");
            const unmarkedWithMarkStores = live.filter(
              ({ kind, pageNumber }) => kind !== "pdf-canvas" && pageNumber % MARKED_EVERY !== 0,
            );
            assert.deepEqual(unmarkedWithMarkStores, [], "pages without marks hold no mark stores");
          });

          await t.test("a marked page far behind is drawn again, marks and all, when the user returns", async () => {
            const returnTo = MARKED_EVERY;
            assert.ok(
              !(await liveCanvases(page)).some(({ pageNumber }) => pageNumber === returnTo),
              "the page was released while the user was far away",
            );
            await page.fill("#pageInput", String(returnTo));
            await page.press("#pageInput", "Enter");
            // The page renders before the view moves: the user has returned once the view is there.
            const arrived = (target) => {
              const article = document.querySelector(`.pdf-page[data-page-number="${target}"]`);
              const area = document.getElementById("viewerArea").getBoundingClientRect();
              return (
                article.classList.contains("is-rendered") &&
                Math.abs(article.getBoundingClientRect().top - area.top) < 40
              );
            };
            await page.waitForFunction(arrived, returnTo);
            await waitForScrollEnd(page);
            await page.waitForFunction(arrived, returnTo);
            const returned = (await liveCanvases(page)).filter(({ pageNumber }) => pageNumber === returnTo);
            const stores = Object.fromEntries(returned.map(({ kind, width, cssWidth }) => [kind, width / cssWidth]));
            // Device pixels per CSS px: the page and its marks follow the display, highlights keep one.
            assert.deepEqual(
              Object.fromEntries(Object.entries(stores).map(([kind, ratio]) => [kind, Math.round(ratio * 10) / 10])),
              { "pdf-canvas": deviceScaleFactor, "highlight-canvas": 1, "annotation-canvas": deviceScaleFactor },
            );
            assert.ok(
              (await app.inkIn({ x: 0.3, y: 0.48, width: 0.4, height: 0.04 }, returnTo)) > 0,
              "the line is drawn again",
            );
            assert.ok(
              (await app.inkIn({ x: 0.2, y: 0.21, width: 0.3, height: 0.03 }, returnTo)) > 0,
              "the highlight is drawn again",
            );
          });
          assert.deepEqual(app.errors, []);
        },
        // A narrow window keeps the fitted pages, and so the test, small.
        { deviceScaleFactor, viewport: { width: 760, height: 700 } },
      );
    },
  );
}

/** A document whose odd pages are black all over and whose even pages are white. */
async function stripedPdf(pages) {
  const document = await PDFDocument.create();
  for (let number = 1; number <= pages; number++) {
    const page = document.addPage([612, 792]);
    if (number % 2 === 1) {
      page.drawRectangle({ x: 0, y: 0, width: 612, height: 792, color: rgb(0, 0, 0) });
    }
  }
  return document.save();
}

/** The red value at the middle of every rendered page's canvas. */
function renderedShades(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll("#pagesContainer .pdf-page.is-rendered")].map((article) => {
      const canvas = article.querySelector(".pdf-canvas");
      const middle = canvas
        .getContext("2d")
        .getImageData(Math.floor(canvas.width / 2), Math.floor(canvas.height / 2), 1, 1).data;
      return { pageNumber: Number(article.dataset.pageNumber), red: middle[0] };
    }),
  );
}

test("pages drawn into canvases that other pages gave back show only themselves", TEST_TIMEOUT, async () => {
  await withApp(
    async (app) => {
      const { page } = app;
      await app.chooseFiles([pdfFile("listras.pdf", Buffer.from(await stripedPdf(PAGES)))]);
      const expectShades = async (when) => {
        const shades = await renderedShades(page);
        assert.ok(shades.length > 0, `pages are rendered ${when}`);
        const wrong = shades.filter(({ pageNumber, red }) => (pageNumber % 2 === 1 ? red > 40 : red < 215));
        assert.deepEqual(wrong, [], `every rendered page shows its own image ${when}`);
      };
      // Down to the end, then back to the top: the pages met on the way back are drawn into the canvases
      // that the pages left behind gave back.
      await scrollToEnd(page);
      await page.waitForFunction(
        (last) => document.querySelector(`.pdf-page[data-page-number="${last}"]`).classList.contains("is-rendered"),
        PAGES,
      );
      await expectShades("at the end");
      await page.evaluate(() => {
        const area = document.getElementById("viewerArea");
        area.style.scrollBehavior = "auto";
        area.scrollTop = 0;
      });
      await page.waitForFunction(() =>
        document.querySelector('.pdf-page[data-page-number="1"]').classList.contains("is-rendered"),
      );
      await expectShades("back at the top");
      assert.deepEqual(app.errors, []);
    },
    { viewport: { width: 760, height: 700 } },
  );
});
