// Saving a marked copy in the real program: a blur box drawn on a page the viewer shows at its fallback
// size lands where it was drawn, on a page written at that size, and a patch the web view cannot encode
// saves nothing at all.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { PDFArray, PDFDocument, PDFName, PDFRawStream } from "pdf-lib";

import { pdfOfPageEntries } from "../support/pdf-fixtures.js";
import { privateEnvironment, ShellSession } from "./support/shell.js";

const TEST_TIMEOUT_MS = 300_000;
const DOCUMENT_SHOWN =
  "return document.querySelector('.pdf-page.is-rendered') !== null && document.getElementById('loadingOverlay').hidden;";
const STATUS = "return document.getElementById('statusText').textContent;";
const FAILED = "Não foi possível gerar a cópia marcada.";

/**
 * Draws a blur box with the blur tool through pointer events on page 1, between page-normalised points.
 * @param {ShellSession} session
 */
function drawBlurBox(session, from, to) {
  return session.evaluate(
    `const [from, to] = args;
     BriselApp.selectTool("blur");
     const canvas = document.querySelector('.pdf-page[data-page-number="1"] .annotation-canvas');
     const box = canvas.getBoundingClientRect();
     const at = (type, { x, y }) => canvas.dispatchEvent(new PointerEvent(type, {
       bubbles: true, cancelable: true, pointerId: 1, pointerType: "mouse", isPrimary: true, button: 0,
       buttons: type === "pointerup" ? 0 : 1, clientX: box.left + box.width * x, clientY: box.top + box.height * y,
     }));
     at("pointerdown", from);
     for (let step = 1; step <= 4; step++) {
       at("pointermove", { x: from.x + ((to.x - from.x) * step) / 4, y: from.y + ((to.y - from.y) * step) / 4 });
     }
     at("pointerup", to);
     return BriselBlurExtension.annotations.getAll()["1"]?.length ?? 0;`,
    [from, to],
  );
}

describe("a marked copy in the program", { timeout: TEST_TIMEOUT_MS }, () => {
  it("is saved whole with the blur where it was drawn, or not at all", async () => {
    const environment = privateEnvironment();
    let session;
    try {
      // Shown at the viewer's fallback size, 612 by 792 points.
      const pdf = join(environment.home, "mix.pdf");
      writeFileSync(pdf, pdfOfPageEntries(["/Type /Page /MediaBox [0 0 0 0]"]));
      session = await ShellSession.start({ env: environment.env, args: [pdf] });
      await session.waitFor(DOCUMENT_SHOWN, { what: "the PDF shown", timeoutMs: 90_000 });
      // Over "SECRET", which starts 50 points in and 300 points up.
      assert.equal(await drawBlurBox(session, { x: 0.05, y: 0.5 }, { x: 0.5, y: 0.7 }), 1);
      assert.equal(await session.evaluate("return BriselApp.hasUnexportedChanges();"), true);
      // The save channel keeps the copy in place of asking where to put it.
      await session.evaluate(`globalThis.savedCopies = [];
        globalThis.BriselPdfSave = { save: async (bytes, fileName) => {
          savedCopies.push(Array.from(bytes));
          return { status: "saved", fileName };
        } };
        globalThis.intactToBlob = HTMLCanvasElement.prototype.toBlob;
        HTMLCanvasElement.prototype.toBlob = (callback) => callback(null);
        return true;`);

      await session.click("#exportButton");
      await session.waitFor(`return document.getElementById("statusText").textContent === ${JSON.stringify(FAILED)};`, {
        what: "the failure told",
        timeoutMs: 60_000,
      });
      assert.equal(await session.evaluate("return savedCopies.length;"), 0, "nothing saved");
      assert.equal(await session.evaluate("return BriselApp.hasUnexportedChanges();"), true, "the tab still changed");

      await session.evaluate("HTMLCanvasElement.prototype.toBlob = intactToBlob; return true;");
      await session.click("#exportButton");
      await session.waitFor("return savedCopies.length === 1 && !BriselApp.hasUnexportedChanges();", {
        what: "the copy saved",
        timeoutMs: 60_000,
      });
      assert.equal(await session.evaluate(STATUS), "Cópia marcada salva como mix-marcado.pdf.");
      const copy = await PDFDocument.load(Uint8Array.from(await session.evaluate("return savedCopies[0];")));
      assert.equal(copy.getPageCount(), 1);
      // The empty media box is written as the box the page was shown in, so other readers show it alike.
      assert.deepEqual(copy.getPage(0).getMediaBox(), { x: 0, y: 0, width: 612, height: 792 });
      const images = copy.context
        .enumerateIndirectObjects()
        .filter(
          ([, object]) =>
            object instanceof PDFRawStream && object.dict.get(PDFName.of("Subtype")) === PDFName.of("Image"),
        );
      assert.equal(images.length, 1);
      const contents = copy.getPage(0).node.Contents();
      assert.ok(contents instanceof PDFArray);
      const marks = Buffer.from(contents.lookup(contents.size() - 1).getContents()).toString("latin1");
      // The patch covers 0.05..0.5 across and 0.5..0.7 down of the page as shown.
      const [, width, height, x, y] = marks.match(/q ([\d.]+) 0 0 ([\d.]+) ([\d.]+) ([\d.]+) cm \S+ Do Q/) ?? [];
      const placed = [width, height, x, y].map(Number);
      const expected = [0.45 * 612, 0.2 * 792, 0.05 * 612, 792 - 0.7 * 792];
      assert.ok(
        placed.every((value, index) => Math.abs(value - expected[index]) < 2),
        `patch at ${placed}, expected ${expected}`,
      );
    } finally {
      await session?.close();
      environment.dispose();
    }
  });
});
