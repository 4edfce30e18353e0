// Opening files into tabs on the real page: the one-at-a-time queue, refused and damaged files, the duplicate rule.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { fixturePdfsBeforeTests, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

describe("opening files", { timeout: 900_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test("chosen files open one after another in chooser order, past a damaged one", TEST_TIMEOUT, async () => {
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

  test("a failed first open keeps the welcome screen", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("broken.pdf", Buffer.from("not a pdf"))]);
      assert.deepEqual((await app.tabs()).names, []);
      assert.equal(await app.page.isVisible("#welcome"), true);
      assert.equal(await app.text("statusText"), "Falha ao abrir o documento.");
      assert.equal(await app.page.isDisabled("#zoomInButton"), true);
    });
  });
});
