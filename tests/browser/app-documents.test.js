// Documents in tabs on the real page: the open queue, the duplicate rule, drafts, tab switch and close.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";

import { labelledPdf, labelledPdfId, pdfFile, withApp } from "./app-harness.js";

const TIMEOUT = { timeout: 240_000 };
const STROKE_AREA = { x: 0.2, y: 0.3, width: 0.4, height: 0.1 };

/** @param {import("./app-harness.js").AppPage} app draws one straight line across STROKE_AREA */
async function drawLine(app) {
  await app.page.evaluate(() => BriselApp.selectTool("line"));
  await app.drag({ x: 0.25, y: 0.35 }, { x: 0.55, y: 0.35 });
}

describe("documents in tabs", { timeout: 600_000 }, () => {
  const pdfs = {};

  before(async () => {
    for (const label of ["alpha", "beta", "gamma", "delta"]) {
      pdfs[label] = await labelledPdf(label, { pages: label === "alpha" ? 3 : 2 });
    }
  });

  test("chosen files open one after another in chooser order, past a damaged one", TIMEOUT, async () => {
    await withApp(async (app) => {
      const damaged = Buffer.from("%PDF-1.7\nthis is no pdf at all\n%%EOF\n");
      await app.chooseFiles([
        pdfFile("alpha.pdf", pdfs.alpha),
        pdfFile("damaged.pdf", damaged),
        { name: "BETA.PDF", mimeType: "", buffer: pdfs.beta },
        { name: "picture.png", mimeType: "image/png", buffer: Buffer.from([137, 80, 78, 71]) },
      ]);
      assert.deepEqual(await app.tabs(), { names: ["alpha.pdf", "BETA.PDF"], current: "BETA.PDF", dirty: [] });
      const { toasts, statuses } = await app.outputs();
      assert.equal(toasts[0], "PDF aberto em uma nova aba.");
      assert.match(toasts[1], /\S/, "the damaged file shows its own error text");
      assert.notEqual(toasts[1], "PDF aberto em uma nova aba.");
      assert.deepEqual(toasts.slice(2), ["PDF aberto em uma nova aba.", "Escolha um arquivo PDF válido."]);
      assert.ok(statuses.includes("Falha ao abrir o documento."));
      assert.equal(await app.text("pageCount"), "2");
      assert.equal(await app.page.inputValue("#fileInput"), "", "the same file can be chosen again");
    });
  });

  test("a failed first open keeps the welcome screen", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("broken.pdf", Buffer.from("not a pdf"))]);
      assert.deepEqual((await app.tabs()).names, []);
      assert.equal(await app.page.isVisible("#welcome"), true);
      assert.equal(await app.text("statusText"), "Falha ao abrir o documento.");
      assert.equal(await app.page.isDisabled("#zoomInButton"), true);
    });
  });

  test("opening a document again shows its first tab with its page, zoom and marks", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
      await drawLine(app);
      await app.page.click("#zoomInButton");
      await app.waitIdle();
      await app.page.fill("#pageInput", "3");
      await app.page.press("#pageInput", "Enter");
      // The page field scrolls smoothly: wait until page 3 has reached the top of the document area.
      await app.page.waitForFunction(() => {
        const area = document.getElementById("viewerArea").getBoundingClientRect();
        const target = document.querySelector('.pdf-page[data-page-number="3"]').getBoundingClientRect();
        return document.getElementById("pageInput").value === "3" && Math.abs(target.top - area.top) < 40;
      });
      const zoom = await app.text("zoomLabel");
      await app.chooseFiles([pdfFile("beta.pdf", pdfs.beta)]);
      await app.chooseFiles([pdfFile("alpha copy.pdf", pdfs.alpha)]);
      assert.deepEqual(await app.tabs(), { names: ["alpha.pdf", "beta.pdf"], current: "alpha.pdf", dirty: ["alpha.pdf"] });
      assert.equal((await app.outputs()).toasts.at(-1), "Este PDF já estava aberto.");
      assert.equal(await app.text("zoomLabel"), zoom);
      // The page the first tab was left on comes back (the viewer may report another page for a frame).
      await app.page.waitForFunction(() => document.getElementById("pageInput").value === "3", null, { timeout: 10_000 });
      await app.page.locator('.pdf-page[data-page-number="1"]').scrollIntoViewIfNeeded();
      await app.page.waitForFunction(() => document.querySelector('.pdf-page[data-page-number="1"]').classList.contains("is-rendered"));
      assert.ok((await app.inkIn(STROKE_AREA)) > 0, "the first tab's mark is drawn");
    });
  });

  test("marks come back after a reload, with nothing to undo and the tab not marked changed", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
      await drawLine(app);
      assert.equal((await app.drafts())[labelledPdfId("alpha")]["1"].length, 1);
      assert.equal(await app.page.isEnabled("#undoButton"), true);
      await app.page.reload();
      await app.page.waitForFunction(() => globalThis.BriselApp !== undefined);
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
      assert.ok((await app.inkIn(STROKE_AREA)) > 0);
      assert.equal(await app.page.isDisabled("#undoButton"), true);
      assert.deepEqual((await app.tabs()).dirty, []);
    });
  });

  test("a full storage keeps the marks on screen and says the draft was not saved", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
      await app.page.evaluate(() => {
        const chunk = "x".repeat(256 * 1024);
        for (let index = 0; ; index++) {
          try {
            localStorage.setItem(`filler-${index}`, chunk);
          } catch {
            break;
          }
        }
        for (let index = 0; ; index++) {
          try {
            localStorage.setItem(`small-filler-${index}`, "x".repeat(64));
          } catch {
            break;
          }
        }
      });
      await drawLine(app);
      assert.equal((await app.outputs()).toasts.at(-1), "O navegador não conseguiu salvar as anotações.");
      assert.ok((await app.inkIn(STROKE_AREA)) > 0);
      assert.deepEqual((await app.tabs()).dirty, ["alpha.pdf"]);
      assert.equal((await app.drafts())[labelledPdfId("alpha")], undefined);
    });
  });

  test("closing tabs shows the right neighbour, else the left one, else the welcome screen", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles(["alpha", "beta", "gamma", "delta"].map((label) => pdfFile(`${label}.pdf`, pdfs[label])));
      await app.clickTab("beta");
      const shownPage = await app.page.$(".pdf-page");
      await app.closeTab("alpha");
      assert.deepEqual((await app.tabs()).names, ["beta.pdf", "gamma.pdf", "delta.pdf"]);
      assert.equal(await shownPage.evaluate((element) => element.isConnected), true, "a background close reloads nothing");
      await app.closeTab("beta");
      assert.equal((await app.tabs()).current, "gamma.pdf");
      assert.equal(await app.page.textContent(".pdf-page .page-label"), "Página 1");
      await app.clickTab("delta");
      await app.closeTab("delta");
      assert.deepEqual(await app.tabs(), { names: ["gamma.pdf"], current: "gamma.pdf", dirty: [] });
      await app.closeTab("gamma");
      assert.deepEqual((await app.tabs()).names, []);
      assert.equal(await app.page.isVisible("#documentTabs"), false);
      assert.equal(await app.page.isVisible("#welcome"), true);
      assert.deepEqual(
        [await app.text("statusText"), await app.text("pageCount"), await app.page.inputValue("#pageInput"), await app.text("zoomLabel")],
        ["Pronto.", "0", "1", "100%"],
      );
      assert.equal(await app.page.isDisabled("#undoButton"), true);
    });
  });

  test("switching away and back restores page, zoom and marks with a fresh history", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha), pdfFile("beta.pdf", pdfs.beta)]);
      await app.clickTab("alpha");
      await drawLine(app);
      await app.page.click("#zoomOutButton");
      await app.waitIdle();
      const zoom = await app.text("zoomLabel");
      await app.clickTab("beta");
      assert.equal(await app.inkIn(STROKE_AREA), 0, "the other document shows none of these marks");
      await app.clickTab("alpha");
      assert.equal(await app.text("zoomLabel"), zoom);
      assert.ok((await app.inkIn(STROKE_AREA)) > 0);
      assert.equal(await app.page.isDisabled("#undoButton"), true, "undo never reaches across a switch");
      assert.deepEqual((await app.tabs()).dirty, ["alpha.pdf"]);
    });
  });

  test("undo and redo while another document opens reach no other document's draft", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
      await drawLine(app);
      // A file whose bytes arrive slowly keeps the open running while the user presses undo and redo.
      const opened = app.page.evaluate(async (bytes) => {
        class SlowFile extends File {
          async arrayBuffer() {
            await new Promise((done) => setTimeout(done, 1500));
            return super.arrayBuffer();
          }
        }
        return BriselApp.openFile(new SlowFile([new Uint8Array(bytes)], "beta.pdf", { type: "application/pdf" }));
      }, [...pdfs.beta]);
      await app.page.waitForFunction(() => !document.getElementById("loadingOverlay").hidden);
      await app.page.click("#undoButton", { force: true });
      await app.page.click("#redoButton", { force: true });
      await app.page.click("#undoButton", { force: true });
      assert.equal(await opened, true);
      await app.waitIdle();
      const drafts = await app.drafts();
      assert.equal(drafts[labelledPdfId("alpha")]["1"].length, 1, "the first document keeps its mark");
      assert.equal(drafts[labelledPdfId("beta")], undefined, "nothing was written for the new document");
      assert.equal(await app.inkIn(STROKE_AREA), 0);
      assert.deepEqual((await app.tabs()).dirty, ["alpha.pdf"]);
      await app.clickTab("alpha");
      assert.ok((await app.inkIn(STROKE_AREA)) > 0);
    });
  });

  test("an eraser stroke still held when another document opens leaves the tab as its draft is", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
      await drawLine(app);
      await app.page.click('.tool-button[data-tool="eraser"]');
      const box = await app.page.locator('.pdf-page[data-page-number="1"] .annotation-canvas').boundingBox();
      await app.page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.3);
      await app.page.mouse.down();
      await app.page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.4, { steps: 6 });
      assert.equal(await app.inkIn(STROKE_AREA), 0, "the held stroke has erased the line on screen");
      await app.page.evaluate((bytes) => {
        BriselApp.openFile(new File([new Uint8Array(bytes)], "beta.pdf", { type: "application/pdf" }));
      }, [...pdfs.beta]);
      await app.page.waitForFunction(() => document.querySelectorAll(".document-tab").length === 2);
      await app.waitIdle();
      await app.page.mouse.up();
      await app.clickTab("alpha");
      assert.equal((await app.drafts())[labelledPdfId("alpha")]["1"].length, 1);
      assert.ok((await app.inkIn(STROKE_AREA)) > 0, "the unfinished erase was given back");
    });
  });

  test("a tab whose file can no longer be read fails to switch without touching any draft", TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.page.evaluate(async ([alpha, beta]) => {
        window.failReads = false;
        class FlakyFile extends File {
          async arrayBuffer() {
            if (window.failReads) {
              throw new DOMException("The file could not be read.", "NotReadableError");
            }
            return super.arrayBuffer();
          }
        }
        await BriselApp.openFile(new FlakyFile([new Uint8Array(alpha)], "alpha.pdf", { type: "application/pdf" }));
        await BriselApp.openFile(new File([new Uint8Array(beta)], "beta.pdf", { type: "application/pdf" }));
      }, [[...pdfs.alpha], [...pdfs.beta]]);
      await app.waitIdle();
      await drawLine(app);
      const before = await app.drafts();
      await app.page.evaluate(() => {
        window.failReads = true;
      });
      await app.clickTab("alpha");
      assert.equal((await app.outputs()).toasts.at(-1), "Não foi possível reabrir esta aba.");
      assert.equal(await app.page.isDisabled("#undoButton"), true, "nothing of the tab that was left can be undone");
      await app.page.click("#undoButton", { force: true });
      assert.deepEqual(await app.drafts(), before);
      await app.page.evaluate(() => {
        window.failReads = false;
      });
      await app.clickTab("beta");
      assert.ok((await app.inkIn(STROKE_AREA)) > 0, "the tab that was left keeps its own marks");
      await app.clickTab("alpha");
      assert.equal(await app.inkIn(STROKE_AREA), 0);
      assert.deepEqual(await app.drafts(), before);
    });
  });
});
