// The document last left for another stays loaded: going back to it reads nothing, and brings its own
// marks and draft back; any other tab is read again.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  drawLine,
  fixturePdfsBeforeTests,
  labelledPdfId,
  STROKE_AREA,
  TEST_TIMEOUT,
  withApp,
} from "./support/app-harness.js";

/** Opens the labelled PDFs in turn, as files that count how often they are read (`window.reads`). */
function openCountedFiles(app, pdfs, labels) {
  return app.page.evaluate(
    async (files) => {
      window.reads ??= {};
      class CountedFile extends File {
        async arrayBuffer() {
          window.reads[this.name] = (window.reads[this.name] ?? 0) + 1;
          return super.arrayBuffer();
        }
      }
      for (const [name, bytes] of files) {
        await BriselApp.openFile(new CountedFile([new Uint8Array(bytes)], name, { type: "application/pdf" }));
      }
    },
    labels.map((label) => [`${label}.pdf`, [...pdfs[label]]]),
  );
}

const reads = (app) => app.page.evaluate(() => ({ ...window.reads }));

describe("the document last left", { timeout: 900_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test(
    "switching back to it reads nothing and shows its own marks; older tabs are read again",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        await openCountedFiles(app, pdfs, ["alpha", "beta"]);
        await app.waitIdle();
        await drawLine(app);
        const drafts = await app.drafts();
        assert.deepEqual(Object.keys(drafts), [labelledPdfId("beta")]);

        await app.clickTab("alpha");
        assert.equal(await app.inkIn(STROKE_AREA), 0, "the marks of the tab left stay with it");
        await app.clickTab("beta");
        assert.ok((await app.inkIn(STROKE_AREA)) > 0);
        assert.deepEqual(await reads(app), { "alpha.pdf": 1, "beta.pdf": 1 });
        assert.equal(await app.page.textContent("#pageCount"), "2");

        await openCountedFiles(app, pdfs, ["gamma"]);
        await app.waitIdle();
        await app.clickTab("alpha");
        assert.equal(await app.page.textContent("#pageCount"), "3");
        await app.clickTab("beta");
        assert.ok((await app.inkIn(STROKE_AREA)) > 0);
        assert.deepEqual(await reads(app), { "alpha.pdf": 2, "beta.pdf": 2, "gamma.pdf": 1 });
        assert.deepEqual(await app.drafts(), drafts);
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test("after a failed open, the tab shown before comes back without a new read", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await openCountedFiles(app, pdfs, ["alpha"]);
      await app.waitIdle();
      await drawLine(app);
      await app.page.evaluate(() =>
        BriselApp.openFile(new File(["not a pdf, %PDF-1.4"], "broken.pdf", { type: "application/pdf" })),
      );
      await app.waitIdle();
      assert.deepEqual((await app.tabs()).names, ["alpha.pdf"]);
      assert.ok((await app.inkIn(STROKE_AREA)) > 0);
      assert.deepEqual(await reads(app), { "alpha.pdf": 1 });
    });
  });
});
