// Saving a marked copy from the window's button: the copy downloads and the tab counts as saved.
import assert from "node:assert/strict";
import { test } from "node:test";

import { labelledPdf, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

test("the save button downloads a marked copy and clears the tab's changed marker", TEST_TIMEOUT, async () => {
  const pdf = await labelledPdf("export", { pages: 1 });
  await withApp(async (app) => {
    await app.chooseFiles([pdfFile("contrato.pdf", pdf)]);
    await app.page.evaluate(() => BriselApp.selectTool("rectangle"));
    await app.drag({ x: 0.2, y: 0.2 }, { x: 0.5, y: 0.4 });
    assert.deepEqual((await app.tabs()).dirty, ["contrato.pdf"]);

    const download = app.page.waitForEvent("download");
    await app.page.click("#exportButton");
    const file = await download;
    assert.match(file.suggestedFilename(), /^contrato.*\.pdf$/);
    await app.page.waitForFunction(() => !document.querySelector(".document-tab.dirty"));
    assert.match(await app.text("statusText"), /^Cópia marcada salva como /);

    await app.drag({ x: 0.6, y: 0.6 }, { x: 0.8, y: 0.8 });
    assert.deepEqual((await app.tabs()).dirty, ["contrato.pdf"], "the next change marks the tab again");
  });
});
