// Opening documents in the viewer: identity, the file's bytes, the real PDF.js worker, failures, close.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { describe, test } from "node:test";
import { PDFDocument, PDFHexString } from "pdf-lib";
import { WORKER_DOCUMENT_LIMIT } from "../../web/src/viewer/pdf-workers.js";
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

  test(
    "the library's worker serves documents up to its limit, then a fresh one; closing ends the one that served",
    { timeout: VIEWER_TEST_TIMEOUT_MS },
    async () => {
      const pdfs = { "/one.pdf": await makePdf({ pages: 1 }) };
      await withViewerPage({ pdfs }, async (page) => {
        const until = async (condition, what) => {
          const deadline = Date.now() + 20_000;
          while (!condition()) {
            assert.ok(Date.now() < deadline, what);
            await new Promise((resolve) => setTimeout(resolve, 50));
          }
        };
        const library = () => page.workers().filter((worker) => /pdf\.worker/.test(worker.url()));
        // The application's viewer and the test viewer each start one before any file.
        await until(() => library().length === 2, "two workers before any file");
        const before = new Set(library());
        /** The library's workers started since, in order, whether they still run or not. */
        const started = [];
        const look = () => {
          for (const worker of library()) {
            if (!before.has(worker) && !started.includes(worker)) {
              started.push(worker);
            }
          }
        };
        const ended = (worker) => !page.workers().includes(worker);
        const running = () => library().filter((worker) => !before.has(worker)).length;
        // Each open reads a new File, so none is taken back as the document last left.
        for (let open = 0; open < WORKER_DOCUMENT_LIMIT - 1; open++) {
          await openPdf(page, "/one.pdf");
        }
        look();
        assert.equal(started.length, 0, "the test viewer's worker, started before any file, serves them all");
        await openPdf(page, "/one.pdf");
        await until(() => (look(), started.length === 1), "a fresh worker starts once the limit is reached");
        await openPdf(page, "/one.pdf");
        await page.evaluate(() => globalThis.viewer.buildContinuousView());
        assert.equal(
          await page.evaluate(() => document.querySelectorAll("#testPagesContainer .pdf-page.is-rendered").length),
          1,
          "the fresh worker renders",
        );
        await openPdf(page, "/one.pdf");
        assert.equal(library().length, 2, "the test viewer's first worker has ended with its last document");
        assert.equal(running(), 1);

        await page.evaluate(() => globalThis.viewer.close());
        await until(
          () => (look(), started.length === 2 && ended(started[0])),
          "the worker that served ends at close, and a fresh one starts",
        );
        assert.equal(running(), 1, "one fresh worker waits for the next file");
        await openPdf(page, "/one.pdf");
        look();
        assert.equal(started.length, 2);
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
