// Edits made while documents change hands reach only the document they were made on.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  drawLine,
  fixturePdfsBeforeTests,
  labelledPdfId,
  pdfFile,
  STROKE_AREA,
  TEST_TIMEOUT,
  withApp,
} from "./support/app-harness.js";

describe("document changes", { timeout: 900_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test("undo and redo while another document opens reach no other document's draft", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
      await drawLine(app);
      // A file whose bytes wait for the test keeps the open running while the user presses undo and
      // redo, however long the presses take on a busy machine.
      const opened = app.page.evaluate(
        async (bytes) => {
          let release;
          window.__releaseOpen = new Promise((resolve) => {
            release = resolve;
          });
          window.__releaseOpen.release = release;
          class HeldFile extends File {
            async arrayBuffer() {
              await window.__releaseOpen;
              return super.arrayBuffer();
            }
          }
          return BriselApp.openFile(new HeldFile([new Uint8Array(bytes)], "beta.pdf", { type: "application/pdf" }));
        },
        [...pdfs.beta],
      );
      await app.page.waitForFunction(() => !document.getElementById("loadingOverlay").hidden);
      await app.page.click("#undoButton", { force: true });
      await app.page.click("#redoButton", { force: true });
      await app.page.click("#undoButton", { force: true });
      assert.equal(await app.page.evaluate(() => document.getElementById("loadingOverlay").hidden), false);
      await app.page.evaluate(() => window.__releaseOpen.release());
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

  test("tab switches asked for during an open run one after the other once it ends", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha), pdfFile("gamma.pdf", pdfs.gamma)]);
      // Every text the busy overlay is given, in order, and a file whose bytes wait for the test.
      const opened = app.page.evaluate(
        async (bytes) => {
          window.__overlayTexts = [];
          new MutationObserver((records) => {
            for (const record of records) {
              window.__overlayTexts.push(...[...record.addedNodes].map((node) => node.textContent));
            }
          }).observe(document.getElementById("loadingText"), { childList: true });
          let release;
          window.__releaseOpen = new Promise((resolve) => {
            release = resolve;
          });
          window.__releaseOpen.release = release;
          class HeldFile extends File {
            async arrayBuffer() {
              await window.__releaseOpen;
              return super.arrayBuffer();
            }
          }
          return BriselApp.openFile(new HeldFile([new Uint8Array(bytes)], "beta.pdf", { type: "application/pdf" }));
        },
        [...pdfs.beta],
      );
      await app.page.waitForFunction(() => document.querySelectorAll(".document-tab").length === 3);
      // Both switches wait for the same end; the last one asked for decides what is shown.
      for (const name of ["gamma", "alpha"]) {
        await app.page.locator(".document-tab", { hasText: name }).locator(".document-tab-label").click();
      }
      await app.page.evaluate(() => window.__releaseOpen.release());
      assert.equal(await opened, true);
      await app.page.waitForFunction(() => window.__overlayTexts.length === 6);
      await app.waitIdle();
      assert.deepEqual(await app.page.evaluate(() => window.__overlayTexts), [
        "Abrindo PDF…",
        "Processando…",
        "Alternando documento…",
        "Processando…",
        "Alternando documento…",
        "Processando…",
      ]);
      assert.equal((await app.tabs()).current, "alpha.pdf");
      assert.equal(await app.text("pageCount"), "3", "the viewer shows the current tab's document");
      assert.deepEqual(app.errors, []);
    });
  });

  test(
    "an eraser stroke still held when another document opens leaves the tab as its draft is",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        await drawLine(app);
        await app.page.click('.tool-button[data-tool="eraser"]');
        const box = await app.page.locator('.pdf-page[data-page-number="1"] .annotation-canvas').boundingBox();
        await app.page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.3);
        await app.page.mouse.down();
        await app.page.mouse.move(box.x + box.width * 0.4, box.y + box.height * 0.4, { steps: 6 });
        assert.equal(await app.inkIn(STROKE_AREA), 0, "the held stroke has erased the line on screen");
        await app.page.evaluate(
          (bytes) => {
            BriselApp.openFile(new File([new Uint8Array(bytes)], "beta.pdf", { type: "application/pdf" }));
          },
          [...pdfs.beta],
        );
        await app.page.waitForFunction(() => document.querySelectorAll(".document-tab").length === 2);
        await app.waitIdle();
        await app.page.mouse.up();
        await app.clickTab("alpha");
        assert.equal((await app.drafts())[labelledPdfId("alpha")]["1"].length, 1);
        assert.ok((await app.inkIn(STROKE_AREA)) > 0, "the unfinished erase was given back");
      });
    },
  );
});
