// Switching and closing tabs on the real page.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  drawLine,
  fixturePdfsBeforeTests,
  pdfFile,
  STROKE_AREA,
  TEST_TIMEOUT,
  withApp,
} from "./support/app-harness.js";

describe("switching and closing tabs", { timeout: 900_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test("closing tabs shows the right neighbour, else the left one, else the welcome screen", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles(["alpha", "beta", "gamma", "delta"].map((label) => pdfFile(`${label}.pdf`, pdfs[label])));
      await app.clickTab("beta");
      const shownPage = await app.page.$(".pdf-page");
      await app.closeTab("alpha");
      assert.deepEqual((await app.tabs()).names, ["beta.pdf", "gamma.pdf", "delta.pdf"]);
      assert.equal(
        await shownPage.evaluate((element) => element.isConnected),
        true,
        "a background close reloads nothing",
      );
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
        [
          await app.text("statusText"),
          await app.text("pageCount"),
          await app.page.inputValue("#pageInput"),
          await app.text("zoomLabel"),
        ],
        ["Pronto.", "0", "1", "100%"],
      );
      assert.equal(await app.page.isDisabled("#undoButton"), true);
    });
  });

  test("switching away and back restores page, zoom and marks with a fresh history", TEST_TIMEOUT, async () => {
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
});
