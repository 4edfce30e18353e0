// A document with a damaged page opens in the application: the damaged page says it cannot be read and
// takes no marks, while marks on the other pages work; a marked copy, which the PDF writer would read
// with a page less, is refused whole. A document without any
// readable page is refused as before.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { makePdfWithUnreadablePages } from "../support/pdf-fixtures.js";
import { pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

const LIBRARY_ERROR = "Page dictionary kid reference points to wrong type of object.";

/** The records of the only document with a draft, by page number. */
async function storedRecords(app) {
  const drafts = Object.values(await app.drafts());
  assert.ok(drafts.length <= 1, "one document only");
  return drafts[0] ?? {};
}

/**
 * Drags the mouse across the middle of a page's box, wherever the page lies.
 * @param {import("./support/app-harness.js").AppPage} app
 * @param {number} pageNumber
 */
async function dragAcrossPage(app, pageNumber) {
  const shell = app.page.locator(`.pdf-page[data-page-number="${pageNumber}"] .page-shell`);
  await shell.evaluate((element) => element.scrollIntoView({ behavior: "instant", block: "center" }));
  await app.page.waitForFunction(
    (pageNumber) =>
      document.querySelector(`.pdf-page[data-page-number="${pageNumber}"]:is(.is-rendered, .is-unreadable)`),
    pageNumber,
  );
  const box = await shell.boundingBox();
  await app.page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.4);
  await app.page.mouse.down();
  await app.page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, { steps: 8 });
  await app.page.mouse.up();
  await app.afterDraftWrite();
}

describe("documents with a damaged page in the application", () => {
  for (const { name, unreadable } of [
    { name: "the last page damaged", unreadable: 4 },
    { name: "a middle page damaged", unreadable: 2 },
  ]) {
    test(`${name}: opens, marks the other pages, and a copy is refused whole`, TEST_TIMEOUT, async () => {
      const pdf = Buffer.from(makePdfWithUnreadablePages({ pages: 4, unreadable: [unreadable] }));
      await withApp(async (app) => {
        await app.chooseFiles([pdfFile("danificado.pdf", pdf)]);
        assert.deepEqual((await app.tabs()).names, ["danificado.pdf"]);
        assert.equal(await app.text("pageCount"), "4");
        // The pages other than the one shown first are placed as the library hands them over, and a
        // page's contents are drawn once it comes near the view.
        const damagedShell = app.page.locator(`.pdf-page.is-unreadable[data-page-number="${unreadable}"] .page-shell`);
        await damagedShell.scrollIntoViewIfNeeded();
        // What it shows is read in the wait that sees it shown: a later read may find it out of view.
        const shown = await app.page.waitForFunction(
          (shell) => shell.innerText.trim() || false,
          await damagedShell.elementHandle(),
        );
        assert.equal(await shown.jsonValue(), "Não foi possível ler esta página.");

        await app.page.evaluate(() => BriselApp.selectTool("rectangle"));
        await dragAcrossPage(app, 1);
        await dragAcrossPage(app, unreadable);
        await dragAcrossPage(app, 3);
        const records = await storedRecords(app);
        assert.deepEqual(
          Object.entries(records)
            .filter(([, list]) => list.length > 0)
            .map(([pageNumber, list]) => [pageNumber, list.map(({ type }) => type)]),
          [
            ["1", ["rectangle"]],
            ["3", ["rectangle"]],
          ],
          "the damaged page took no mark",
        );

        // The copy is refused whole: the PDF writer reads one page fewer than the viewer shows, so it
        // could not put every mark where it was drawn.
        let downloads = 0;
        app.page.on("download", () => downloads++);
        await app.page.click("#exportButton");
        await app.page.waitForFunction(() => document.getElementById("statusText").textContent.startsWith("Não"));
        assert.equal(await app.text("statusText"), "Não foi possível gerar a cópia marcada.");
        assert.equal(downloads, 0, "nothing was saved");
        assert.equal(await app.page.locator(".document-tab.dirty").count(), 1, "the tab keeps its changes");
      });
    });
  }

  test("a document without a readable page is refused with the library's message", TEST_TIMEOUT, async () => {
    const pdf = Buffer.from(makePdfWithUnreadablePages({ pages: 2, unreadable: [1, 2] }));
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("ilegivel.pdf", pdf)]);
      const { toasts } = await app.outputs();
      assert.equal(toasts.at(-1), LIBRARY_ERROR);
      assert.equal(await app.text("statusText"), "Falha ao abrir o documento.");
      assert.deepEqual((await app.tabs()).names, []);
      assert.equal(await app.page.locator("#documentStage").isHidden(), true, "the welcome screen stays");
    });
  });
});
