// Save-as and print fired while a tab switch is under way: each copy holds one document's pages and
// marks, is named after that document, and only that tab counts as saved.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { PDFArray, PDFDict, PDFDocument, PDFName } from "pdf-lib";

import { appBrowserForTests, fixturePdfsBeforeTests, labelledPdfId, pdfFile } from "./support/app-harness.js";

/** @typedef {import("pdf-lib").PDFHexString} PDFHexString */

/** Milliseconds after the click on the other tab at which the action is fired. */
const OFFSETS_MS = [0, 15, 30, 45, 60];
const LABELS = ["alpha", "beta"];

/**
 * The source document and the notes of a copy written by the page.
 * @param {number[]} bytes
 * @returns {Promise<{ label: string|undefined, notes: string[] }>}
 */
async function readCopy(bytes) {
  const copy = await PDFDocument.load(new Uint8Array(bytes));
  const ids = copy.context.lookup(copy.context.trailerInfo.ID, PDFArray);
  const id = /** @type {PDFHexString} */ (ids.get(0)).asString().toLowerCase();
  const notes = [];
  for (const page of copy.getPages()) {
    const annots = page.node.Annots();
    for (let index = 0; index < (annots?.size() ?? 0); index++) {
      const note = copy.context.lookup(annots.get(index), PDFDict);
      notes.push(/** @type {PDFHexString} */ (note.get(PDFName.of("Contents"))).decodeText());
    }
  }
  return { label: LABELS.find((label) => labelledPdfId(label) === id), notes };
}

/**
 * Adds a comment naming the shown document, which marks its tab changed.
 * @param {import("./support/app-harness.js").AppPage} app
 * @param {string} label
 */
async function markShown(app, label) {
  await app.page.evaluate((note) => {
    const snapshot = { pageNumber: 1, rects: [{ x: 0.1, y: 0.1, width: 0.2, height: 0.02 }], text: "trecho" };
    BriselBlurExtension.annotations.addComment(snapshot, note);
  }, `nota ${label}`);
}

describe("save and print during a tab switch", { concurrency: 2, timeout: 1_800_000 }, () => {
  // One browser for the file, a fresh context for each test, two tests at a time: so the file ends well
  // within a busy machine's limit for a test file.
  const { withApp } = appBrowserForTests();
  const pdfs = fixturePdfsBeforeTests();

  const actions = [
    { name: "Ctrl+Shift+S", kind: "save", fire: "key-save" },
    { name: "the top bar's save button", kind: "save", fire: "button-save" },
    { name: "Ctrl+P", kind: "print", fire: "key-print" },
  ];
  for (const action of actions) {
    test(`${action.name} fired inside a switch acts on one document throughout`, { timeout: 600_000 }, async (t) => {
      await withApp(async (app) => {
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha), pdfFile("beta.pdf", pdfs.beta)]);
        // Both channels record what they are given and answer at once.
        await app.page.evaluate(() => {
          window.copies = [];
          const record = (kind) => async (bytes, suggestedName) => {
            window.copies.push({ kind, suggestedName, bytes: Array.from(bytes) });
            return { status: "saved", fileName: suggestedName };
          };
          globalThis.BriselPdfSave = { save: record("save") };
          globalThis.BriselDesktopPrint = { open: record("print") };
        });

        for (const offset of OFFSETS_MS) {
          await t.test(`${offset} ms after the click`, async () => {
            // Both tabs changed, alpha shown.
            for (const label of ["beta", "alpha"]) {
              await app.clickTab(label);
              if (!(await app.tabs()).dirty.includes(`${label}.pdf`)) {
                await markShown(app, label);
              }
            }
            const before = await app.page.evaluate(() => window.copies.length);
            const insideSwitch = await app.page.evaluate(
              ({ fire, offset }) =>
                new Promise((resolve) => {
                  const label = [...document.querySelectorAll(".document-tab-label")].find((element) =>
                    element.textContent.startsWith("beta"),
                  );
                  label.click();
                  setTimeout(() => {
                    const inside =
                      document.getElementById("loadingText").textContent === "Alternando documento…" &&
                      !document.getElementById("loadingOverlay").hidden;
                    if (fire === "button-save") {
                      document.getElementById("exportButton").click();
                    } else {
                      const key = fire === "key-save" ? "S" : "p";
                      document.dispatchEvent(
                        new KeyboardEvent("keydown", {
                          key,
                          ctrlKey: true,
                          shiftKey: fire === "key-save",
                          bubbles: true,
                          cancelable: true,
                        }),
                      );
                    }
                    resolve(inside);
                  }, offset);
                }),
              { fire: action.fire, offset },
            );
            if (offset === 0) {
              assert.ok(insideSwitch, "the action was fired while the switch ran");
            }
            await app.page.waitForFunction((count) => window.copies.length > count, before);
            await app.waitIdle();

            const [copy] = await app.page.evaluate((count) => window.copies.slice(count), before);
            const { label, notes } = await readCopy(copy.bytes);
            assert.ok(label, "the copy is of one of the documents");
            assert.equal(copy.kind, action.kind);
            assert.equal(copy.suggestedName, `${label}-marcado.pdf`, "named after the document it holds");
            assert.ok(notes.length > 0);
            assert.deepEqual(
              notes.filter((note) => !note.includes(`nota ${label}`)),
              [],
              "only that document's marks",
            );
            const { dirty } = await app.tabs();
            const other = LABELS.find((name) => name !== label);
            assert.ok(dirty.includes(`${other}.pdf`), "the other tab keeps its changed flag");
            assert.equal(
              dirty.includes(`${label}.pdf`),
              action.kind === "print",
              "a saved copy clears its own tab's flag",
            );
          });
        }
        assert.deepEqual(app.errors, []);
      });
    });
  }
});
