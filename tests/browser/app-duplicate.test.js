// The duplicate rule on the real page: opening a document again shows the tab that already holds it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { readFile } from "node:fs/promises";

import {
  drawLine,
  fixturePdfsBeforeTests,
  labelledPdfId,
  pdfFile,
  STROKE_AREA,
  TEST_TIMEOUT,
  withApp,
} from "./support/app-harness.js";

describe("opening a document again", { timeout: 900_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test("opening a document again shows its first tab with its page, zoom and marks", TEST_TIMEOUT, async () => {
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
      assert.deepEqual(await app.tabs(), {
        names: ["alpha.pdf", "beta.pdf"],
        current: "alpha.pdf",
        dirty: ["alpha.pdf"],
      });
      assert.equal((await app.outputs()).toasts.at(-1), "Este PDF já estava aberto.");
      assert.equal(await app.text("zoomLabel"), zoom);
      // The page the first tab was left on comes back (the viewer may report another page for a frame).
      await app.page.waitForFunction(() => document.getElementById("pageInput").value === "3");
      await app.page.locator('.pdf-page[data-page-number="1"]').scrollIntoViewIfNeeded();
      await app.page.waitForFunction(() =>
        document.querySelector('.pdf-page[data-page-number="1"]').classList.contains("is-rendered"),
      );
      assert.ok((await app.inkIn(STROKE_AREA)) > 0, "the first tab's mark is drawn");
    });
  });

  test(
    "a marked copy is a document of its own: its own tab beside its source, and never its source's draft",
    TEST_TIMEOUT,
    async () => {
      const sourceId = labelledPdfId("alpha");
      await withApp(async (app) => {
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        await drawLine(app);
        const download = app.page.waitForEvent("download");
        await app.page.click("#exportButton");
        const copy = await readFile(await (await download).path());

        await app.chooseFiles([pdfFile("alpha-marcado.pdf", copy)]);
        assert.equal((await app.outputs()).toasts.at(-1), "PDF aberto em uma nova aba.");
        assert.deepEqual((await app.tabs()).names, ["alpha.pdf", "alpha-marcado.pdf"]);
        assert.equal(await app.inkIn(STROKE_AREA), 0, "the copy's marks are in its pages, not laid over them again");
        assert.deepEqual(Object.keys(await app.drafts()), [sourceId]);

        // Later, the copy alone: still no draft of its source, whose own marks stay under its identity.
        await app.page.reload();
        await app.page.waitForFunction(() => globalThis.BriselApp !== undefined);
        await app.chooseFiles([pdfFile("alpha-marcado.pdf", copy)]);
        assert.equal(await app.inkIn(STROKE_AREA), 0);
        assert.equal(await app.page.isDisabled("#undoButton"), true);
        await app.page.evaluate(() => BriselApp.selectTool("line"));
        await app.drag({ x: 0.25, y: 0.6 }, { x: 0.55, y: 0.6 });
        const drafts = await app.drafts();
        assert.equal(drafts[sourceId]["1"].length, 1, "the source's draft is untouched");
        const copyIds = Object.keys(drafts).filter((id) => id !== sourceId);
        assert.equal(copyIds.length, 1);
        assert.ok(copyIds[0].startsWith(`${sourceId}-`), copyIds[0]);

        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        assert.equal((await app.outputs()).toasts.at(-1), "PDF aberto em uma nova aba.");
        assert.ok((await app.inkIn(STROKE_AREA)) > 0, "the source keeps its identity and its draft");
      });
    },
  );
});
