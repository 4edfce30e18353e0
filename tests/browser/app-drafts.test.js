// Drafts on the real page: marks come back after a reload; a full storage loses nothing on screen;
// without local storage the reader still works. A damaged draft: app-drafts-damaged.test.js.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  appBrowserForTests,
  drawLine,
  fixturePdfsBeforeTests,
  labelledPdfId,
  pdfFile,
  STROKE_AREA,
  TEST_TIMEOUT,
} from "./support/app-harness.js";

describe("drafts", { timeout: 900_000 }, () => {
  // One browser for the file, a fresh context for each test: a browser start costs seconds on a busy machine.
  const { withApp } = appBrowserForTests();
  const pdfs = fixturePdfsBeforeTests();

  test(
    "marks come back after a reload, with nothing to undo and the tab not marked changed",
    TEST_TIMEOUT,
    async () => {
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
    },
  );

  describe("a mark committed just before the page goes is in its draft", () => {
    /** In the page: a line drawn with pointer events, then the page left in the same task. */
    const commitThenLeave = (leave) => {
      BriselApp.selectTool("line");
      const canvas = document.querySelector('.pdf-page[data-page-number="1"] .annotation-canvas');
      const box = canvas.getBoundingClientRect();
      const at = (x) => ({
        clientX: box.left + box.width * x,
        clientY: box.top + box.height * 0.35,
        pointerId: 3,
        bubbles: true,
      });
      canvas.dispatchEvent(new PointerEvent("pointerdown", at(0.25)));
      canvas.dispatchEvent(new PointerEvent("pointermove", at(0.4)));
      canvas.dispatchEvent(new PointerEvent("pointerup", at(0.55)));
      const stored = () => Object.keys(localStorage).filter((key) => key.startsWith("brisel-pdf-leve:v1:")).length;
      const before = stored();
      if (leave === "pagehide") {
        window.dispatchEvent(new PageTransitionEvent("pagehide"));
      } else if (leave === "hidden") {
        Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
        document.dispatchEvent(new Event("visibilitychange"));
      } else {
        location.reload();
      }
      return { before, after: stored() };
    };
    for (const leave of ["pagehide", "hidden", "reload"]) {
      test(leave, TEST_TIMEOUT, async () => {
        await withApp(async (app) => {
          await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
          if (leave === "reload") {
            await Promise.all([app.page.waitForEvent("load"), app.page.evaluate(commitThenLeave, leave)]);
            await app.page.waitForFunction(() => globalThis.BriselApp !== undefined);
          } else {
            assert.deepEqual(
              await app.page.evaluate(commitThenLeave, leave),
              { before: 0, after: 1 },
              "written as the page went, not later",
            );
          }
          assert.equal((await app.drafts())[labelledPdfId("alpha")]?.["1"]?.length, 1);
        });
      });
    }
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

  test("without local storage the reader works and keeps drafts until the page closes", TEST_TIMEOUT, async () => {
    const refuseLocalStorage = () => {
      Object.defineProperty(window, "localStorage", {
        configurable: true,
        get() {
          throw new DOMException("Access is denied for this document.", "SecurityError");
        },
      });
    };
    await withApp(
      async (app) => {
        assert.equal(
          (await app.outputs()).toasts[0],
          "O navegador não permite guardar dados: as anotações não serão mantidas ao fechar a página.",
        );
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        await drawLine(app);
        assert.ok((await app.inkIn(STROKE_AREA)) > 0);
        assert.equal(await app.text("statusText"), "Anotações guardadas até fechar a página.");
        assert.equal(await app.page.evaluate(() => BriselApp.updateToolSettings("pen", { thickness: 5 }).thickness), 5);

        // Closed with its draft kept and opened again: the marks come back from memory.
        const closeButton = app.page.locator(".document-tab", { hasText: "alpha.pdf" }).locator(".document-tab-close");
        await closeButton.click();
        await app.page.click('[data-unsaved-action="keep-draft"]');
        await app.waitIdle();
        assert.deepEqual((await app.tabs()).names, []);
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        assert.ok((await app.inkIn(STROKE_AREA)) > 0);
        assert.deepEqual(app.errors, []);
      },
      { initScript: refuseLocalStorage },
    );
  });
});
