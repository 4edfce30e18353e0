// Every drawing tool of the palette on the real page: a mouse drag makes its record; the eraser,
// undo and redo follow.
import assert from "node:assert/strict";
import { test } from "node:test";

import { labelledPdf, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

test("every drawing tool makes its record from a mouse drag; eraser, undo and redo follow", TEST_TIMEOUT, async () => {
  const pdf = await labelledPdf("tools", { pages: 1, size: [600, 800] });
  await withApp(async (app) => {
    await app.chooseFiles([pdfFile("tools.pdf", pdf)]);
    const tools = [
      ["pen", "pen"],
      ["penSmooth", "pen"],
      ["line", "line"],
      ["arrow", "arrow"],
      ["doubleArrow", "doubleArrow"],
      ["dashedLine", "dashedLine"],
      ["rectangle", "rectangle"],
      ["ellipse", "ellipse"],
      ["filledRectangle", "filledRectangle"],
      ["filledEllipse", "filledEllipse"],
      ["highlighterLine", "highlighterLine"],
      ["highlighterFree", "highlighterFree"],
      ["blur", "blur"],
    ];
    for (const [index, [tool]] of tools.entries()) {
      await app.page.evaluate((id) => BriselApp.selectTool(id), tool);
      const y = 0.04 + index * 0.07;
      await app.drag({ x: 0.1, y }, { x: 0.4, y: y + 0.05 });
    }
    const records = await app.records("tools");
    assert.deepEqual(
      records.map((record) => record.type),
      tools.map(([, type]) => type),
    );
    assert.equal(records[0].smoothing, 0, "the plain pen keeps its raw points");
    assert.ok(records[1].smoothing > 0, "the smooth pen stores its smoothing");
    assert.deepEqual((await app.tabs()).dirty, ["tools.pdf"]);

    await app.page.click('.tool-button[data-tool="eraser"]');
    await app.drag({ x: 0.25, y: 0.01 }, { x: 0.25, y: 0.08 });
    const afterErase = await app.records("tools");
    assert.equal(afterErase.length, tools.length - 1);
    assert.ok(afterErase[0].smoothing > 0, "the eraser took the first pen stroke only");

    await app.page.click("#undoButton");
    assert.equal((await app.records("tools")).length, tools.length);
    await app.page.click("#undoButton");
    assert.equal((await app.records("tools")).length, tools.length - 1);
    await app.page.click("#redoButton");
    assert.equal((await app.records("tools")).length, tools.length);
    await app.page.click("#redoButton");
    assert.deepEqual(await app.records("tools"), afterErase, "redo brings the erase back");
    assert.equal(await app.page.isDisabled("#redoButton"), true);
    assert.deepEqual(app.errors, []);
  });
});
