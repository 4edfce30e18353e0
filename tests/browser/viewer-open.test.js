// Opening documents in the viewer: identity, the file's bytes, the real PDF.js worker, failures, close.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { describe, test } from "node:test";
import { PDFDocument, PDFHexString } from "pdf-lib";
import { makePdf } from "../support/pdf-fixtures.js";
import { eventsNamed, openPdf, VIEWER_TEST_TIMEOUT_MS, withViewerPage } from "./support/viewer-harness.js";

/**
 * What the test viewer holds and shows, reduced to `fields`.
 * @param {import("playwright-core").Page} page
 * @param {string[]} fields of hasDocument, fileBytes, fileName, documentId, pageNumber, scale and articles
 *   (the page elements shown)
 */
async function viewerState(page, fields) {
  const state = await page.evaluate(() => ({
    hasDocument: globalThis.viewer.hasDocument(),
    fileBytes: globalThis.viewer.fileBytes,
    fileName: globalThis.viewer.fileName,
    documentId: globalThis.viewer.documentId,
    pageNumber: globalThis.viewer.pageNumber,
    scale: globalThis.viewer.scale,
    articles: document.querySelectorAll("#testPagesContainer .pdf-page").length,
  }));
  return Object.fromEntries(fields.map((field) => [field, state[field]]));
}

/** PDF.js identifies a file without a usable trailer /ID by the MD5 of its first 1,024 bytes, zero-padded. */
function firstKilobyteMd5(bytes) {
  const head = new Uint8Array(1024);
  head.set(bytes.subarray(0, 1024));
  return createHash("md5").update(head).digest("hex");
}

/** A one-page PDF whose trailer /ID has the given first element (hex), or none. */
async function pdfWithId(firstIdHex) {
  const document = await PDFDocument.create();
  document.addPage([200, 200]);
  if (firstIdHex !== null) {
    const first = PDFHexString.of(firstIdHex);
    document.context.trailerInfo.ID = document.context.obj([
      first,
      PDFHexString.of("ffeeddccbbaa99887766554433221100"),
    ]);
  }
  return document.save({ useObjectStreams: false });
}

const identityCases = [
  {
    name: "a valid /ID gives its first element",
    id: "000102030405060708090a0b0c0d0e0f",
    expected: () => "000102030405060708090a0b0c0d0e0f",
  },
  { name: "an /ID of zero bytes falls back to the head digest", id: "00".repeat(16), expected: firstKilobyteMd5 },
  { name: "an /ID that is not 16 bytes falls back to the head digest", id: "0102030405", expected: firstKilobyteMd5 },
  { name: "no /ID falls back to the head digest", id: null, expected: firstKilobyteMd5 },
];

describe("viewer: opening", () => {
  test("document identity, intact bytes and a real worker", { timeout: VIEWER_TEST_TIMEOUT_MS }, async (t) => {
    const pdfs = {};
    for (const [index, { id }] of identityCases.entries()) {
      pdfs[`/id-${index}.pdf`] = await pdfWithId(id);
    }
    const bytesOf = (path) => Buffer.from(pdfs[path]);
    await withViewerPage({ pdfs }, async (page) => {
      for (const [index, { name, expected }] of identityCases.entries()) {
        await t.test(name, async () => {
          const path = `/id-${index}.pdf`;
          const result = await openPdf(page, path, `id-${index}.pdf`);
          assert.deepEqual(result, { pages: 1, documentId: expected(bytesOf(path)), fileName: `id-${index}.pdf` });
          // The library detaches the buffer it is given: the viewer's own copy must stay whole.
          const kept = await page.evaluate(() => Array.from(globalThis.viewer.fileBytes));
          assert.deepEqual(Buffer.from(kept), bytesOf(path), "fileBytes");
        });
      }
      const workers = page.workers().map((worker) => worker.url());
      assert.ok(
        workers.some((url) => /pdf\.worker/.test(url)),
        `a PDF.js web worker runs: ${workers.join(", ")}`,
      );
      assert.equal(await page.evaluate(() => globalThis.pdfjsLib.GlobalWorkerOptions.workerSrc !== ""), true);
    });
  });

  test(
    "open keeps the zoom, starts at page 1; close forgets everything",
    { timeout: VIEWER_TEST_TIMEOUT_MS },
    async () => {
      const pdfs = {
        "/five.pdf": await makePdf({ pages: 5, size: [300, 400] }),
        "/two.pdf": await makePdf({ pages: 2 }),
      };
      await withViewerPage({ pdfs }, async (page) => {
        await openPdf(page, "/five.pdf");
        await page.evaluate(() => globalThis.viewer.restoreViewState({ pageNumber: 4, scale: 2 }));
        await openPdf(page, "/two.pdf");
        const afterOpen = await page.evaluate(() => ({
          pageNumber: globalThis.viewer.pageNumber,
          scale: globalThis.viewer.scale,
          articles: document.querySelectorAll("#testPagesContainer .pdf-page").length,
        }));
        assert.deepEqual(afterOpen, { pageNumber: 1, scale: 2, articles: 0 });

        await page.evaluate(() => globalThis.viewer.buildContinuousView());
        await page.evaluate(() => globalThis.viewer.close());
        const afterClose = await viewerState(page, [
          "hasDocument",
          "fileBytes",
          "fileName",
          "documentId",
          "pageNumber",
          "scale",
          "articles",
        ]);
        assert.deepEqual(afterClose, {
          hasDocument: false,
          fileBytes: null,
          fileName: "",
          documentId: "",
          pageNumber: 1,
          scale: 1.2,
          articles: 0,
        });
        assert.ok((await eventsNamed(page, "cleared")).length >= 3, "every teardown and layout clears the pages");
      });
    },
  );

  test("failures: no PDF engine, and a damaged file", { timeout: VIEWER_TEST_TIMEOUT_MS }, async () => {
    const pdfs = {
      "/good.pdf": await makePdf({ pages: 2 }),
      "/damaged.pdf": Buffer.from("%PDF-1.7\nisto não é um PDF\n"),
    };
    await withViewerPage({ pdfs }, async (page) => {
      await openPdf(page, "/good.pdf", "bom.pdf");
      await page.evaluate(() => globalThis.viewer.buildContinuousView());
      const withoutEngine = await page.evaluate(async () => {
        const library = globalThis.pdfjsLib;
        delete globalThis.pdfjsLib;
        try {
          await globalThis.viewer.open(new File(["x"], "outro.pdf"));
          return "opened";
        } catch (error) {
          return error.message;
        } finally {
          globalThis.pdfjsLib = library;
        }
      });
      assert.equal(withoutEngine, "O mecanismo local de PDF não foi carregado.");
      const untouched = await viewerState(page, ["hasDocument", "fileName", "articles"]);
      assert.deepEqual(untouched, { hasDocument: true, fileName: "bom.pdf", articles: 2 });

      const damaged = await page.evaluate(async () => {
        const bytes = await (await fetch("/damaged.pdf")).arrayBuffer();
        return globalThis.viewer.open(new File([bytes], "quebrado.pdf")).then(
          () => "opened",
          (error) => `${error.name}: ${error.message}`,
        );
      });
      // The library's own error reaches the caller.
      assert.match(damaged, /^InvalidPDFException: /);
      const afterFailure = await viewerState(page, ["hasDocument", "fileBytes", "fileName", "documentId", "articles"]);
      assert.deepEqual(afterFailure, {
        hasDocument: false,
        fileBytes: null,
        fileName: "",
        documentId: "",
        articles: 0,
      });
    });
  });
});
