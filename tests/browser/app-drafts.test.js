// Drafts on the real page: marks come back after a reload; a full storage loses nothing on screen.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";

import { drawLine, fixturePdfs, labelledPdfId, pdfFile, STROKE_AREA, TEST_TIMEOUT, withApp } from "./app-harness.js";

describe("drafts", { timeout: 900_000 }, () => {
  let pdfs;

  before(async () => {
    pdfs = await fixturePdfs();
  });

  test("marks come back after a reload, with nothing to undo and the tab not marked changed", TEST_TIMEOUT, async () => {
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

  test("a full storage keeps the marks on screen and says the draft was not saved", TEST_TIMEOUT, async () => {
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
});
