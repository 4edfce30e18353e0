// A switch to a tab whose file can no longer be read leaves every draft as it was. The tab is not the one
// last left: that one's document is kept loaded, and a switch back to it reads nothing.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { drawLine, fixturePdfsBeforeTests, STROKE_AREA, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

describe("a failed switch", { timeout: 900_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test("a tab whose file can no longer be read fails to switch without touching any draft", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.page.evaluate(
        async ([alpha, beta, gamma]) => {
          window.failReads = false;
          class FlakyFile extends File {
            async arrayBuffer() {
              if (window.failReads) {
                throw new DOMException("The file could not be read.", "NotReadableError");
              }
              return super.arrayBuffer();
            }
          }
          await BriselApp.openFile(new FlakyFile([new Uint8Array(alpha)], "alpha.pdf", { type: "application/pdf" }));
          await BriselApp.openFile(new File([new Uint8Array(beta)], "beta.pdf", { type: "application/pdf" }));
          await BriselApp.openFile(new File([new Uint8Array(gamma)], "gamma.pdf", { type: "application/pdf" }));
        },
        [[...pdfs.alpha], [...pdfs.beta], [...pdfs.gamma]],
      );
      await app.waitIdle();
      await drawLine(app);
      const draftsBefore = await app.drafts();
      await app.page.evaluate(() => {
        window.failReads = true;
      });
      await app.clickTab("alpha");
      assert.equal((await app.outputs()).toasts.at(-1), "Não foi possível reabrir esta aba.");
      assert.equal(await app.page.isDisabled("#undoButton"), true, "nothing of the tab that was left can be undone");
      await app.page.click("#undoButton", { force: true });
      assert.deepEqual(await app.drafts(), draftsBefore);
      await app.page.evaluate(() => {
        window.failReads = false;
      });
      await app.clickTab("gamma");
      assert.ok((await app.inkIn(STROKE_AREA)) > 0, "the tab that was left keeps its own marks");
      await app.clickTab("alpha");
      assert.equal(await app.inkIn(STROKE_AREA), 0);
      assert.deepEqual(await app.drafts(), draftsBefore);
    });
  });
});
