// Printing in a plain browser: Ctrl+P hands a marked copy of the shown document to a hidden frame whose
// print dialog the browser shows; the window itself is never printed.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { renderPagePixels } from "../support/pdf-pixels.js";
import { pdfFile, withApp } from "./support/app-harness.js";
import { drawLine, fixturePdfsBeforeTests, ON_THE_LINE, TEST_TIMEOUT } from "./support/bridge-fixtures.js";

/** @typedef {import("./support/app-harness.js").AppPage} AppPage */

/**
 * Records every frame added to the page: its style, and its document's bytes read at once (the frame's
 * address is released a while after it loads).
 * @param {AppPage} app
 */
function watchFrames(app) {
  return app.page.evaluate(() => {
    window.printFrames = [];
    new MutationObserver((mutations) => {
      for (const node of mutations.flatMap((mutation) => [...mutation.addedNodes])) {
        if (node.tagName !== "IFRAME") {
          continue;
        }
        const entry = { style: node.getAttribute("style"), src: node.src, bytes: null, removed: false };
        window.printFrames.push(entry);
        fetch(node.src)
          .then((response) => response.arrayBuffer())
          .then((buffer) => {
            entry.bytes = [...new Uint8Array(buffer)];
          });
      }
      for (const node of mutations.flatMap((mutation) => [...mutation.removedNodes])) {
        const entry = window.printFrames.find((frame) => frame.src === node.src);
        if (entry) {
          entry.removed = true;
        }
      }
    }).observe(document.body, { childList: true });
  });
}

/**
 * Counts the print calls of the page and of its frames in place of opening the print dialog, which
 * headless Chromium cannot show for a frame holding a PDF without its page crashing. Runs in every
 * frame created from now on; a frame reports to the page that holds it.
 * @param {AppPage} app
 */
async function stubPrint(app) {
  const stub = () => {
    window.print = () => {
      const top = window.top;
      top.printCalls ??= [];
      top.printCalls.push(window === top ? "page" : window.location.href);
    };
  };
  await app.page.context().addInitScript(stub);
  await app.page.evaluate(stub);
}

/** @param {[number, number, number]} rgb */
const isWhite = ([r, g, b]) => r > 245 && g > 245 && b > 245;

describe("printing in a browser", { timeout: 900_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test(
    "Ctrl+P prints the marked copy through a hidden frame, which stays until the print has ended",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        await stubPrint(app);
        await watchFrames(app);
        await app.page.keyboard.press("Control+p");
        await app.page.waitForTimeout(500);
        assert.equal(await app.page.evaluate(() => window.printFrames.length), 0, "no document, nothing to print");
        assert.deepEqual((await app.outputs()).toasts, []);

        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        await drawLine(app);
        await app.page.keyboard.press("Control+p");
        await app.page.waitForFunction(() => window.printFrames[0]?.bytes !== null && window.printFrames.length === 1);
        await app.page.waitForFunction(
          () =>
            document.getElementById("statusText").textContent === "Janela de impressão preparada com o PDF marcado.",
        );
        const frame = await app.page.evaluate(() => window.printFrames[0]);
        assert.match(frame.src, /^blob:/);
        assert.deepEqual(
          await app.page.evaluate(() => window.printCalls ?? []),
          [frame.src],
          "the frame prints, the window never",
        );
        for (const rule of [
          "position: fixed",
          "right: 0px",
          "bottom: 0px",
          "width: 0px",
          "height: 0px",
          "border: 0px",
        ]) {
          assert.ok(frame.style.includes(rule), `${rule} in ${frame.style}`);
        }
        const copy = Uint8Array.from(frame.bytes);
        assert.equal(Buffer.from(copy.subarray(0, 5)).toString("latin1"), "%PDF-");
        assert.equal(isWhite(renderPagePixels(pdfs.alpha).at(ON_THE_LINE.x, ON_THE_LINE.y)), true);
        assert.equal(
          isWhite(renderPagePixels(copy).at(ON_THE_LINE.x, ON_THE_LINE.y)),
          false,
          "the copy carries the mark",
        );
        assert.equal(await app.page.isHidden("#loadingOverlay"), true);
        assert.deepEqual((await app.tabs()).dirty, ["alpha.pdf"], "printing is no export");

        // The dialog may take long to show its preview: the frame outlives the old 6 s, until the print ends.
        await app.page.waitForTimeout(7_000);
        assert.equal(await app.page.evaluate(() => window.printFrames[0].removed), false);
        await app.page.evaluate(() =>
          document.querySelector("iframe").contentWindow.dispatchEvent(new Event("afterprint")),
        );
        await app.page.waitForFunction(() => window.printFrames[0].removed, null, { timeout: 30_000 });
        assert.equal(await app.page.evaluate(() => document.querySelectorAll("iframe").length), 0);
        // The harness's output recorder also runs in the print frame, which has no status line to watch.
        const frameRecorder = /MutationObserver/;
        assert.deepEqual(
          app.errors.filter((error) => !frameRecorder.test(error)),
          [],
        );
      });
    },
  );

  test(
    "a browser that never reports the end of the print gets the frame removed after a long while",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        await stubPrint(app);
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        await watchFrames(app);
        await app.page.clock.install();
        await app.page.keyboard.press("Control+p");
        await app.page.waitForFunction(
          () =>
            document.getElementById("statusText").textContent === "Janela de impressão preparada com o PDF marcado.",
        );
        await app.page.clock.runFor(9 * 60_000);
        assert.equal(
          await app.page.evaluate(() => window.printFrames[0].removed),
          false,
          "still there after 9 minutes",
        );
        await app.page.clock.runFor(60_000);
        await app.page.waitForFunction(() => window.printFrames[0].removed);
      });
    },
  );

  test("a copy that cannot be written tells so in the notice and hides the overlay", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("beta.pdf", pdfs.beta)]);
      await watchFrames(app);
      // What the writer reads is no PDF any more, as with a source it cannot load.
      await app.page.evaluate(() => {
        BriselBlurExtension.viewer.fileBytes = new TextEncoder().encode("não é um PDF");
      });
      await app.page.keyboard.press("Control+p");
      await app.page.waitForFunction(() =>
        window.__outputs.toasts.includes("Não foi possível preparar a impressão do PDF marcado."),
      );
      assert.equal(await app.page.isHidden("#loadingOverlay"), true);
      assert.equal(await app.page.evaluate(() => window.printFrames.length), 0);
      assert.ok(
        app.errors.some((error) => error.startsWith("printAnnotatedPdf")),
        app.errors.join("\n"),
      );
    });
  });
});
