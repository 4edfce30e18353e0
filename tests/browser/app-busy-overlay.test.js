// The busy overlay over a slow open: only once the wait has lasted does it blur what lies beneath and its
// spinner turn; the next wait starts plain again. While a marked or print copy is written, it covers the
// document instead of blurring it.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { fixturePdfsBeforeTests, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

/** Opens a PDF from a file that takes `delayMs` to read, and reports what the overlay showed meanwhile. */
function openSlowly(app, bytes, name, delayMs) {
  return app.page.evaluate(
    async ({ bytes, name, delayMs }) => {
      class SlowFile extends File {
        async arrayBuffer() {
          await new Promise((done) => setTimeout(done, delayMs));
          return super.arrayBuffer();
        }
      }
      const overlay = document.getElementById("loadingOverlay");
      const spinner = overlay.querySelector(".spinner");
      const look = () => ({
        blur: getComputedStyle(overlay).backdropFilter,
        turning: getComputedStyle(spinner).animationName,
      });
      let shownAt = 0;
      let atShow = null;
      let lasting = null;
      // The moment the overlay is shown is taken as it is set: an observer's callback comes only after the
      // rest of that task, which a busy machine can make long enough to shorten the wait as measured.
      const hidden = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "hidden");
      Object.defineProperty(overlay, "hidden", {
        configurable: true,
        get() {
          return hidden.get.call(this);
        },
        set(value) {
          if (!value && !shownAt) {
            shownAt = performance.now();
          }
          hidden.set.call(this, value);
        },
      });
      const watcher = new MutationObserver(() => {
        if (!overlay.hidden && !atShow) {
          atShow = look();
        }
        if (overlay.classList.contains("lasting") && !lasting) {
          lasting = { afterMs: performance.now() - shownAt, ...look() };
        }
      });
      watcher.observe(overlay, { attributes: true });
      await BriselApp.openFile(new SlowFile([new Uint8Array(bytes)], name, { type: "application/pdf" }));
      watcher.disconnect();
      delete overlay.hidden;
      return { atShow, lasting, afterwards: { ...look(), lasting: overlay.classList.contains("lasting") } };
    },
    { bytes: [...bytes], name, delayMs },
  );
}

describe("the busy overlay", { timeout: 900_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test("blurs what lies beneath and turns its spinner only once a wait lasts", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      for (const [label, beneath] of [
        ["alpha", "the welcome screen"],
        ["beta", "a document"],
      ]) {
        const seen = await openSlowly(app, pdfs[label], `${label}.pdf`, 1500);
        const plain = { blur: "none", turning: "none" };
        assert.deepEqual(seen.atShow, plain, `a wait over ${beneath} starts plain`);
        assert.ok(seen.lasting, `a long wait over ${beneath} lasts`);
        assert.ok(seen.lasting.afterMs >= 450, `not before its time: ${seen.lasting.afterMs} ms`);
        assert.equal(seen.lasting.blur, "blur(2px)");
        assert.equal(seen.lasting.turning, "spinner-turn");
        assert.deepEqual(seen.afterwards, { ...plain, lasting: false });
      }
    });
  });

  test("covers the document while a copy is written, its spinner still turning", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("beta.pdf", pdfs.beta)]);
      const { page } = app;
      // Each channel answers once the wait has lasted, and notes how the overlay looked then.
      await page.evaluate(() => {
        const overlay = document.getElementById("loadingOverlay");
        const spinner = overlay.querySelector(".spinner");
        window.__look = () => ({
          covering: overlay.classList.contains("covering"),
          opaque: getComputedStyle(overlay).backgroundColor === "rgb(238, 241, 245)",
          blur: getComputedStyle(overlay).backdropFilter,
          turning: getComputedStyle(spinner).animationName,
        });
        window.__looks = {};
        const lastingAnswer = async (name, answer) => {
          while (!overlay.classList.contains("lasting")) {
            await new Promise((done) => setTimeout(done, 20));
          }
          window.__looks[name] = window.__look();
          return answer;
        };
        globalThis.BriselPdfSave.save = () => lastingAnswer("save", { status: "saved" });
        globalThis.BriselDesktopPrint = { open: () => lastingAnswer("print", { status: "saved" }) };
      });
      await page.evaluate(async () => {
        await globalThis.PdfExporter.export();
        window.__looks.afterSave = window.__look();
      });
      await page.keyboard.press("Control+p");
      await page.waitForFunction(() => window.__looks.print && document.getElementById("loadingOverlay").hidden);
      const seen = await page.evaluate(() => ({ ...window.__looks, afterPrint: window.__look() }));
      const covering = { covering: true, opaque: true, blur: "none", turning: "spinner-turn" };
      const plain = { covering: false, opaque: false, blur: "none", turning: "none" };
      assert.deepEqual(seen, { save: covering, afterSave: plain, print: covering, afterPrint: plain });
    });
  });
});
