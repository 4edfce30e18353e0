// Drawing on a page leaves the window's controls: whatever had the keyboard before (the tool button just
// clicked, the page field just typed into), the keys after the stroke reach the keyboard map.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { labelledPdf, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

const currentTool = (page) => page.evaluate(() => BriselHighlightExtension.annotations.getTool());
const strokeCount = (page) => page.evaluate(() => BriselHighlightExtension.annotations.getPageAnnotations(1).length);

/** Ways of reaching a drawing tool that leave a control holding the keyboard. */
const BEFORE_DRAWING = [
  {
    name: "a tool button clicked",
    async prepare(app) {
      await app.page.click("#lineToolButton");
    },
  },
  {
    name: "a page number typed into the page field",
    async prepare(app) {
      await app.page.click("#lineToolButton");
      await app.page.click("#pageInput");
      await app.page.keyboard.press("Control+A");
      await app.page.keyboard.type("1");
    },
  },
];

describe("keys after drawing", () => {
  for (const { name, prepare } of BEFORE_DRAWING) {
    test(`after ${name}, a stroke gives the keys back to the map`, TEST_TIMEOUT, async () => {
      await withApp(async (app) => {
        const { page } = app;
        await app.chooseFiles([pdfFile("foco.pdf", await labelledPdf("foco"))]);
        await prepare(app);
        await app.drag({ x: 0.2, y: 0.3 }, { x: 0.6, y: 0.3 });
        assert.equal(await strokeCount(page), 1);
        assert.equal(
          await page.evaluate(() => document.activeElement === document.body || document.activeElement === null),
          true,
          "no control keeps the keyboard",
        );

        await page.keyboard.press("Control+z");
        assert.equal(await strokeCount(page), 0, "Ctrl+Z undid the stroke");
        await page.keyboard.press("e");
        assert.equal(await currentTool(page), "eraser", "the tool letter chose the eraser");
        await page.keyboard.press("Escape");
        assert.equal(await currentTool(page), "select", "Escape returned to the selection tool");
        assert.deepEqual(app.errors, []);
      });
    });
  }
});
