// The keyboard map and the page controls on the real page: tool letters, undo and redo, file and save
// shortcuts, page keys and buttons following the document, Escape one layer at a time, and keys left
// alone while the user types in a field.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";

import { appBrowserForTests, labelledPdf, labelledPdfId, pdfFile } from "./support/app-harness.js";
import { waitForScrollEnd } from "./support/scroll-wait.js";

const TIMEOUT = { timeout: 300_000 };

/** @param {import("playwright-core").Page} page */
const currentTool = (page) => page.evaluate(() => BriselHighlightExtension.annotations.getTool());

/** @param {import("playwright-core").Page} page */
function controls(page) {
  return page.evaluate(() => ({
    page: document.getElementById("pageInput").value,
    max: document.getElementById("pageInput").max,
    count: document.getElementById("pageCount").textContent,
    zoom: document.getElementById("zoomLabel").textContent,
    previous: !document.getElementById("previousButton").disabled,
    next: !document.getElementById("nextButton").disabled,
    status: document.getElementById("statusText").textContent,
  }));
}

/**
 * Waits until the page input shows `pageNumber`, the document area has scrolled to that page (its top at
 * the area's top, or the area at its end for the last page) and has come to rest. The input changes as
 * soon as a page is asked for, before the scroll; on a busy machine the scroll may start only after a
 * pause that looks like rest, and the next key or number typed would then meet it mid-way.
 * @param {import("playwright-core").Page} page
 * @param {number} pageNumber
 */
async function waitForPage(page, pageNumber) {
  const shown = (n) => {
    const area = document.getElementById("viewerArea");
    const article = document.querySelector(`.pdf-page[data-page-number="${n}"]`);
    const offset = Math.abs(article.getBoundingClientRect().top - area.getBoundingClientRect().top);
    const input = /** @type {HTMLInputElement} */ (document.getElementById("pageInput"));
    const atEnd = area.scrollTop >= area.scrollHeight - area.clientHeight - 1;
    return input.value === String(n) && (offset < 40 || (atEnd && input.max === String(n)));
  };
  await page.waitForFunction(shown, pageNumber, { timeout: 30_000 });
  await waitForScrollEnd(page);
  await page.waitForFunction(shown, pageNumber, { timeout: 30_000 });
}

/** @param {import("playwright-core").Page} page */
const blurFocus = (page) => page.evaluate(() => document.activeElement?.blur());

/**
 * Runs in the page before its scripts: lets a test hold back the document's pages from a given number
 * on (`__holdPages(from)`, `__releasePages()`), as a long document keeps its layout building while its
 * first pages already show. `pageTopOffset(n)` measures how far page n's top is from the area's.
 */
function pageHold() {
  let hold = null;
  globalThis.__holdPages = (from) => {
    let release;
    hold = { from, released: new Promise((resolve) => (release = resolve)), waiting: 0 };
    globalThis.__releasePages = () => {
      hold = null;
      release();
    };
  };
  globalThis.__heldPages = () => hold?.waiting ?? 0;
  globalThis.pageTopOffset = (pageNumber) => {
    const area = document.getElementById("viewerArea").getBoundingClientRect();
    const article = document.querySelector(`.pdf-page[data-page-number="${pageNumber}"]`);
    return Math.abs(article.getBoundingClientRect().top - area.top);
  };
  let library;
  Object.defineProperty(globalThis, "pdfjsLib", {
    configurable: true,
    get: () => library,
    set(value) {
      library = new Proxy(value, {
        get(target, key) {
          if (key !== "getDocument") {
            return target[key];
          }
          return (options) => {
            const task = target.getDocument(options);
            task.promise.then(
              (pdf) => {
                const getPage = pdf.getPage.bind(pdf);
                pdf.getPage = (pageNumber) => {
                  const current = hold;
                  if (!current || pageNumber < current.from) {
                    return getPage(pageNumber);
                  }
                  current.waiting++;
                  return current.released.then(() => getPage(pageNumber));
                };
              },
              () => {},
            );
            return task;
          };
        },
      });
    },
  });
}

describe("keyboard map and page controls", { timeout: 900_000 }, () => {
  // One browser for the file, a fresh context for each test: a browser start costs seconds on a busy machine.
  const { withApp } = appBrowserForTests();
  let threePages;
  let sixPages;
  let onePage;

  before(async () => {
    threePages = await labelledPdf("keys", { pages: 3, size: [600, 800] });
    sixPages = await labelledPdf("keys-six", { pages: 6, size: [600, 800] });
    onePage = await labelledPdf("single", { pages: 1, size: [600, 800] });
  });

  test("tool letters, the groups' remembered variants, and keys left alone while typing", TIMEOUT, async () => {
    await withApp(async (app) => {
      const { page } = app;
      assert.equal(await app.text("appVersion"), "v2.2.3");
      await app.chooseFiles([pdfFile("keys.pdf", threePages)]);
      await blurFocus(page);
      const letters = [
        ["p", "penSmooth"],
        ["l", "line"],
        ["r", "rectangle"],
        ["e", "eraser"],
        ["v", "select"],
        ["Shift+E", "eraser"],
        ["Control+v", "select"],
        ["Control+l", "line"],
        ["Alt+r", "rectangle"],
      ];
      for (const [key, tool] of letters) {
        await page.keyboard.press(key);
        assert.equal(await currentTool(page), tool, key);
      }

      // "p" follows the pen menu's choice.
      await page.click("#penToolButton");
      await page.click("#penToolButton");
      await page.click('[data-tool-option="pen"]');
      await page.keyboard.press("v");
      await page.keyboard.press("p");
      assert.equal(await currentTool(page), "pen");

      // Typing into the page number changes no tool; on the colour input the letters act.
      await page.focus("#pageInput");
      await page.keyboard.press("e");
      assert.equal(await currentTool(page), "pen");
      await page.focus("#colorInput");
      await page.keyboard.press("v");
      assert.equal(await currentTool(page), "select");
      assert.deepEqual(app.errors, []);
    });
  });

  test(
    "Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo, Ctrl+O chooses a file, Ctrl+Shift+S saves a copy",
    TIMEOUT,
    async () => {
      await withApp(async (app) => {
        const { page } = app;
        await app.chooseFiles([pdfFile("keys.pdf", threePages)]);
        await page.evaluate(() => BriselApp.selectTool("line"));
        await app.drag({ x: 0.2, y: 0.3 }, { x: 0.6, y: 0.3 });
        const count = async () => ((await app.drafts())[labelledPdfId("keys")]?.["1"] ?? []).length;
        assert.equal(await count(), 1);
        await blurFocus(page);
        for (const [key, expected] of [
          ["Control+z", 0],
          ["Control+y", 1],
          ["Meta+z", 0],
          ["Control+Shift+Z", 1],
        ]) {
          await page.keyboard.press(key);
          assert.equal(await count(), expected, key);
        }

        const chooser = page.waitForEvent("filechooser", { timeout: 10_000 });
        await page.keyboard.press("Control+o");
        assert.ok(await chooser, "Ctrl+O opens the file chooser");

        const download = page.waitForEvent("download", { timeout: 60_000 });
        await page.keyboard.press("Control+Shift+S");
        assert.match((await download).suggestedFilename(), /\.pdf$/);
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test("page keys and page controls follow the document", TIMEOUT, async () => {
    await withApp(async (app) => {
      const { page } = app;
      await app.chooseFiles([pdfFile("keys.pdf", threePages)]);
      // The layout ends by scrolling to its page, then renders the pages near it: a key pressed before
      // that scroll would be undone by it.
      await page.waitForSelector('.pdf-page[data-page-number="2"].is-rendered');
      await waitForScrollEnd(page);
      let state = await controls(page);
      assert.deepEqual([state.page, state.max, state.count, state.previous, state.next], ["1", "3", "3", false, true]);

      await blurFocus(page);
      await page.keyboard.press("ArrowRight");
      await waitForPage(page, 2);
      state = await controls(page);
      assert.deepEqual(
        [state.previous, state.next, state.status],
        [true, true, "Página 2 de 3. Role para continuar a leitura."],
      );
      await page.keyboard.press("ArrowRight");
      await waitForPage(page, 3);
      assert.equal((await controls(page)).next, false, "the last page disables the next button");
      await page.keyboard.press("ArrowLeft");
      await waitForPage(page, 2);

      await page.click("#previousButton");
      await waitForPage(page, 1);
      await page.click("#nextButton");
      await waitForPage(page, 2);

      for (const [typed, expected] of [
        ["99", 3],
        ["0", 1],
        ["3", 3],
        ["", 1],
      ]) {
        await page.fill("#pageInput", typed);
        await page.press("#pageInput", "Enter");
        await waitForPage(page, expected);
      }

      const before = Number.parseInt((await controls(page)).zoom, 10);
      await page.evaluate(() => {
        const overlay = document.getElementById("loadingOverlay");
        window.__overlayTexts = [];
        new MutationObserver(() => {
          if (!overlay.hidden) {
            window.__overlayTexts.push(document.getElementById("loadingText").textContent);
          }
        }).observe(overlay, { attributes: true, childList: true, subtree: true, characterData: true });
      });
      await page.click("#zoomInButton");
      await app.waitIdle();
      assert.ok((await page.evaluate(() => window.__overlayTexts)).includes("Redimensionando páginas…"));
      assert.equal((await controls(page)).zoom, `${before + 20}%`);
      await page.click("#zoomOutButton");
      await app.waitIdle();
      assert.equal((await controls(page)).zoom, `${before}%`);
      assert.deepEqual(app.errors, []);
    });
  });

  // The layout shows its target page while it still builds the pages after it; a key pressed then is
  // the user's, and the layout's own scroll to its target must not take it back.
  const keysDuringLayout = [
    { name: "open", start: null, held: 3, shown: 1, key: "ArrowRight", expected: 2 },
    { name: "zoom at page 2", start: 2, held: 3, shown: 2, key: "ArrowLeft", expected: 1 },
  ];
  for (const { name, start, held, shown, key, expected } of keysDuringLayout) {
    test(`a page key pressed while the layout builds its later pages stays (${name})`, TIMEOUT, async () => {
      await withApp(
        async (app) => {
          const { page } = app;
          if (start === null) {
            await page.evaluate((from) => globalThis.__holdPages(from), held);
            const chooser = page.waitForEvent("filechooser");
            await page.click("#openButton");
            await (await chooser).setFiles([pdfFile("keys.pdf", sixPages)]);
          } else {
            await app.chooseFiles([pdfFile("keys.pdf", sixPages)]);
            await blurFocus(page);
            await page.keyboard.press("ArrowRight");
            await waitForPage(page, start);
            await page.evaluate((from) => globalThis.__holdPages(from), held);
            await page.click("#zoomInButton");
          }
          await page.waitForFunction(() => globalThis.__heldPages() > 0);
          await page.waitForSelector(`.pdf-page[data-page-number="${shown}"].is-rendered`);
          await blurFocus(page);
          await page.keyboard.press(key);
          // The page controls follow once the layout is ready; the view moves at once.
          await page.waitForFunction((n) => globalThis.pageTopOffset(n) < 40, expected);
          await waitForScrollEnd(page);

          await page.evaluate(() => globalThis.__releasePages());
          await app.waitIdle();
          await waitForPage(page, expected);
          const offset = await page.evaluate((n) => globalThis.pageTopOffset(n), expected);
          assert.ok(offset < 40, `page ${expected} stays at the top of the area (${offset} px away)`);
          assert.deepEqual(app.errors, []);
        },
        { initScript: pageHold },
      );
    });
  }

  test(
    "a one-page document disables both page buttons; the arrows do nothing without a document",
    TIMEOUT,
    async () => {
      await withApp(async (app) => {
        const { page } = app;
        await page.keyboard.press("ArrowRight");
        assert.equal((await controls(page)).page, "1");
        await app.chooseFiles([pdfFile("single.pdf", onePage)]);
        const state = await controls(page);
        assert.deepEqual([state.page, state.count, state.previous, state.next], ["1", "1", false, false]);
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test("Escape closes one layer per press and then returns to the selection tool", TIMEOUT, async () => {
    await withApp(async (app) => {
      const { page } = app;
      await app.chooseFiles([pdfFile("keys.pdf", threePages)]);
      await blurFocus(page);
      await page.keyboard.press("e");
      await page.click("#commentsButton");
      await page.waitForFunction(() => !document.getElementById("commentsPanel").hidden, null, { timeout: 10_000 });
      await blurFocus(page);
      await page.keyboard.press("Escape");
      assert.equal(await page.isHidden("#commentsPanel"), true, "the first Escape closes the panel");
      assert.equal(await currentTool(page), "eraser", "and keeps the tool");
      await page.keyboard.press("Escape");
      assert.equal(await currentTool(page), "select");

      // A focused tool button counts as something found: the tool stays.
      await page.click('.tool-button[data-tool="eraser"]');
      await page.keyboard.press("Escape");
      assert.equal(await currentTool(page), "eraser");
      await blurFocus(page);
      await page.keyboard.press("Escape");
      assert.equal(await currentTool(page), "select");
      await page.keyboard.press("Escape");
      assert.equal(await currentTool(page), "select");
      assert.deepEqual(app.errors, []);
    });
  });
});
