// Saving a marked copy from the running page: what the file holds, what the user is told, and failures.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";
import { degrees, PDFDocument, PDFName, PDFRawStream, rgb, StandardFonts } from "pdf-lib";

import {
  ANNOTATED_BOXES,
  makeEncryptedPdf,
  makePdf,
  makeScreenAndPrintAnnotationsPdf,
  pdfOfPageEntries,
} from "../support/pdf-fixtures.js";
import { renderPagePixels } from "../support/pdf-pixels.js";
import {
  blurRecord,
  commentRecord,
  highlightRecord,
  penRecord,
  point,
  rect,
  twoPointRecord,
} from "../support/records.js";
import { appBrowserForTests, pdfFile } from "./support/app-harness.js";

const TEST_TIMEOUT_MS = 240_000;

/**
 * Three pages of 400 by 400 points, each with a line of text; the first and the third hold a black box
 * (x 100..300, y 150..250 in points from the bottom), and the third is shown turned a quarter clockwise,
 * which puts its box at 0.375..0.625 across and 0.25..0.75 down as shown.
 */
async function boxedPdf() {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= 3; number++) {
    const page = document.addPage([400, 400]);
    page.drawText(`Segredo ${number}`, { x: 90, y: 300, size: 20, font, color: rgb(0, 0, 0) });
    if (number !== 2) {
      page.drawRectangle({ x: 100, y: 150, width: 200, height: 100, color: rgb(0, 0, 0) });
    }
  }
  document.getPage(2).setRotation(degrees(90));
  return Buffer.from(await document.save());
}

const RECORDS = {
  1: [
    // Covers the box's left edge (u = 0.25) and the text line above it.
    blurRecord({ id: "b1", start: point(0.5, 0.7), end: point(0.15, 0.2), blurIntensity: 14 }),
    blurRecord({ id: "b2", start: point(0.8, 0.8), end: point(0.9, 0.9), blurIntensity: 30 }),
    penRecord({ id: "p", color: "#ff0000", thicknessRatio: 0.01, points: [point(0.55, 0.1), point(0.95, 0.1)] }),
  ],
  2: [
    // Written by hand: a box stored without a strength, which the default fills in.
    { id: "b3", type: "blur", start: point(0.1, 0.5), end: point(0.2, 0.6) },
    highlightRecord({ id: "h", color: "#ffff00", opacity: 1, rects: [rect(0.5, 0.5, 0.3, 0.05)], text: "x" }),
    commentRecord({
      id: "c",
      rects: [rect(0.2, 0.2, 0.2, 0.05)],
      text: "Segredo 2",
      comment: "Conferir",
      createdAt: "2026-01-01T00:00:00.000Z",
    }),
  ],
  // Covers the turned box's top edge as shown (v = 0.25).
  3: [blurRecord({ id: "b4", start: point(0.2, 0.1), end: point(0.8, 0.4), blurIntensity: 10 })],
};

/**
 * Hands `records` to the live engine and counts the page renders made for export.
 * @param {import("playwright-core").Page} page
 * @param {Record<string, any[]>} records
 */
function prepareExport(page, records) {
  return page.evaluate((map) => {
    const { viewer, annotations } = globalThis.BriselBlurExtension;
    annotations.setDocument(map);
    window.__exportRenders = [];
    const render = viewer.renderPageForExport.bind(viewer);
    viewer.renderPageForExport = (pageNumber, scale) => {
      window.__exportRenders.push([pageNumber, scale]);
      return render(pageNumber, scale);
    };
  }, records);
}

/**
 * Replaces the PDF save channel with one that keeps what it was given, what the overlay showed at that
 * moment, and answers `answer`.
 * @param {import("playwright-core").Page} page
 * @param {any} answer
 */
function spySaveChannel(page, answer) {
  return page.evaluate((result) => {
    window.__saves = [];
    globalThis.BriselPdfSave = {
      save: async (bytes, name) => {
        const overlay = document.getElementById("loadingOverlay");
        window.__saves.push({
          name,
          size: bytes.length,
          overlayShown: !overlay.hidden && overlay.style.display === "flex",
          busyText: document.getElementById("loadingText").textContent,
        });
        return result;
      },
    };
  }, answer);
}

/**
 * Saves a marked copy through the save channel in place and gives back the copy's bytes.
 * @param {import("playwright-core").Page} page
 * @returns {Promise<Uint8Array>}
 */
async function exportedCopy(page) {
  const bytes = await page.evaluate(async () => {
    let saved;
    const save = globalThis.BriselPdfSave.save;
    globalThis.BriselPdfSave.save = async (bytes, name) => {
      saved = [...bytes];
      return save(bytes, name);
    };
    if (!(await globalThis.PdfExporter.export())) {
      throw new Error("the copy was not saved");
    }
    return saved;
  });
  return Uint8Array.from(bytes);
}

/** @param {import("playwright-core").Page} page */
function overlayState(page) {
  return page.evaluate(() => {
    const overlay = document.getElementById("loadingOverlay");
    return { hidden: overlay.hidden, display: overlay.style.display };
  });
}

/** The image objects of a PDF. @param {PDFDocument} document */
function imageCount(document) {
  return document.context
    .enumerateIndirectObjects()
    .filter(
      ([, object]) => object instanceof PDFRawStream && object.dict.get(PDFName.of("Subtype")) === PDFName.of("Image"),
    ).length;
}

describe("saving a marked copy", { timeout: TEST_TIMEOUT_MS * 4 }, () => {
  // One browser for the file, a fresh context for each test: a browser start costs seconds on a busy machine.
  const { withApp } = appBrowserForTests();
  test(
    "the copy holds every mark, blurred patches and notes, and the status names it",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      const source = await boxedPdf();
      await withApp(async (app) => {
        const { page } = app;
        await app.chooseFiles([pdfFile("Relatório.pdf", source)]);
        await prepareExport(page, RECORDS);

        const [download, answer] = await Promise.all([
          page.waitForEvent("download"),
          page.evaluate(() => globalThis.PdfExporter.export()),
        ]);
        assert.equal(answer, true);
        assert.equal(download.suggestedFilename(), "Relatório-marcado.pdf");
        assert.equal(await app.text("statusText"), "Cópia marcada salva como Relatório-marcado.pdf.");
        assert.deepEqual(await overlayState(page), { hidden: true, display: "none" });
        // One render per page with blur boxes, at 8 pixels per radius of the page's weakest blur (the
        // radius in points is the strength, 14 by default).
        assert.deepEqual(await page.evaluate(() => window.__exportRenders), [
          [1, 8 / 14],
          [2, 8 / 14],
          [3, 0.8],
        ]);

        const copy = new Uint8Array(await readFile(await download.path()));
        const document = await PDFDocument.load(copy);
        assert.equal(document.getPageCount(), 3);
        assert.equal(imageCount(document), 4);
        const annots = document.getPage(1).node.Annots();
        assert.equal(annots.size(), 1);
        const note = document.context.lookup(annots.get(0));
        assert.equal(note.lookup(PDFName.of("Contents")).decodeText(), "Conferir\n\nTrecho comentado: Segredo 2");
        assert.equal(document.getPage(0).node.Annots()?.size() ?? 0, 0);

        const first = renderPagePixels(copy, { page: 1, dpi: 144 });
        const original = renderPagePixels(source, { page: 1, dpi: 144 });
        // Either side of the box's left edge, inside the blur: sharp black and white before, grey after.
        assert.ok(original.at(0.255, 0.5)[0] < 40 && original.at(0.245, 0.5)[0] > 215);
        for (const u of [0.245, 0.255]) {
          const [red] = first.at(u, 0.5);
          assert.ok(red > 60 && red < 200, `blurred edge at ${u} reads ${red}`);
        }
        // Outside the blur the box keeps its sharp edge; the pen is drawn.
        assert.ok(first.at(0.7, 0.374)[0] > 215 && first.at(0.7, 0.376)[0] < 40);
        assert.deepEqual(first.at(0.75, 0.1), [255, 0, 0]);
        // On the turned page the patch covers the box's top edge as shown; its bottom edge stays sharp.
        const turned = renderPagePixels(copy, { page: 3, dpi: 144 });
        for (const v of [0.245, 0.255]) {
          const [red] = turned.at(0.5, v);
          assert.ok(red > 60 && red < 200, `turned page: blurred edge at ${v} reads ${red}`);
        }
        assert.ok(turned.at(0.5, 0.74)[0] < 40 && turned.at(0.5, 0.76)[0] > 215);
        // The blur is only an image over the page: the text under it stays in the file.
        const folder = mkdtempSync(join(tmpdir(), "marked-copy-"));
        try {
          writeFileSync(join(folder, "copy.pdf"), copy);
          assert.match(execFileSync("pdftotext", [join(folder, "copy.pdf"), "-"], { encoding: "utf8" }), /Segredo 1/);
        } finally {
          rmSync(folder, { recursive: true, force: true });
        }
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test(
    "a blur patch is cut from the page as the screen shows it: the file's annotations shown, not those for print only",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      const source = Buffer.from(await makeScreenAndPrintAnnotationsPdf());
      await withApp(async (app) => {
        const { page } = app;
        await app.chooseFiles([pdfFile("Carimbo.pdf", source)]);
        // One blur box over the square shown on screen and the stamp that only prints.
        await prepareExport(page, { 1: [blurRecord({ id: "b", start: point(0.05, 0.25), end: point(0.95, 0.75) })] });
        await spySaveChannel(page, { status: "saved", fileName: "Carimbo-marcado.pdf" });
        const bytes = await exportedCopy(page);
        // The copy's content alone, without the annotations it keeps from its source: the patch.
        const patch = renderPagePixels(bytes, { dpi: 72, hideAnnotations: true });
        const centre = (box) => [box.x + box.width / 2, box.y + box.height / 2];
        const [red, green, blue] = patch.at(...centre(ANNOTATED_BOXES.screenOnly));
        assert.ok(red > 200 && green < 80 && blue < 80, `the blurred square: ${[red, green, blue]}`);
        const underStamp = patch.at(...centre(ANNOTATED_BOXES.printOnly));
        assert.ok(
          underStamp.every((channel) => channel > 200),
          `no stamp the user never saw: ${underStamp}`,
        );
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test(
    "a page shown at the viewer's fallback size is written at that size, its mark where it was drawn",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      // An empty media box under a page tree whose own box other readers would take instead: the viewer
      // shows the page at its library's fallback of 612 by 792 points.
      const source = Buffer.from(pdfOfPageEntries(["/Type /Page /MediaBox [0 0 0 0]"], " ", "/MediaBox [0 0 300 400]"));
      await withApp(async (app) => {
        const { page } = app;
        await app.chooseFiles([pdfFile("Vazio.pdf", source)]);
        const shell = await page.locator(".pdf-page .page-shell").first().boundingBox();
        assert.ok(Math.abs(shell.width / shell.height - 612 / 792) < 0.005, `shown ${shell.width} x ${shell.height}`);
        const mark = twoPointRecord("filledRectangle", {
          id: "r",
          color: "#ff0000",
          start: point(0.2, 0.3),
          end: point(0.6, 0.5),
        });
        await prepareExport(page, { 1: [mark] });
        await spySaveChannel(page, { status: "saved", fileName: "Vazio-marcado.pdf" });
        const copy = await exportedCopy(page);
        const media = (await PDFDocument.load(copy)).getPage(0).getMediaBox();
        assert.deepEqual(media, { x: 0, y: 0, width: 612, height: 792 });
        const pixels = renderPagePixels(copy, { dpi: 72 });
        assert.deepEqual([pixels.width, pixels.height], [612, 792]);
        for (const [u, v, colour] of [
          [0.4, 0.4, [255, 0, 0]],
          [0.4, 0.27, [255, 255, 255]],
          [0.4, 0.53, [255, 255, 255]],
        ]) {
          assert.deepEqual(pixels.at(u, v), colour, `at (${u}, ${v})`);
        }
      });
    },
  );

  test("cancelling the save dialog saves nothing and says so", { timeout: TEST_TIMEOUT_MS }, async () => {
    await withApp(async (app) => {
      const { page } = app;
      await app.chooseFiles([pdfFile("Contrato.PDF", Buffer.from(await makePdf({ pages: 1 })))]);
      await prepareExport(page, { 1: [RECORDS[1][2]] });
      await spySaveChannel(page, { status: "cancelled" });

      assert.equal(await page.evaluate(() => globalThis.PdfExporter.export()), false);
      const [save] = await page.evaluate(() => window.__saves);
      assert.deepEqual(save.name, "Contrato-marcado.pdf");
      assert.ok(save.overlayShown, "the busy overlay shows while the save dialog is open");
      assert.equal(save.busyText, "Gerando cópia marcada…");
      assert.equal(await app.text("statusText"), "Salvamento cancelado. As marcações continuam protegidas.");
      assert.deepEqual(await overlayState(page), { hidden: true, display: "none" });
      // A channel that names no file: the suggested name is shown.
      await spySaveChannel(page, { status: "saved" });
      assert.equal(await page.evaluate(() => globalThis.PdfExporter.export()), true);
      assert.equal(await app.text("statusText"), "Cópia marcada salva como Contrato-marcado.pdf.");
    });
  });

  test(
    "failures answer false with one status text and leave records and draft alone",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      const locked = await makeEncryptedPdf();
      await withApp(async (app) => {
        const { page } = app;
        // Nothing open: nothing happens, not even a status text.
        const statusBefore = await app.text("statusText");
        assert.equal(await page.evaluate(() => globalThis.PdfExporter.export()), false);
        assert.equal(await app.text("statusText"), statusBefore);

        // An encrypted file opens without a password, but no copy can be written from it.
        await app.chooseFiles([pdfFile("Trancado.pdf", locked)]);
        await prepareExport(page, { 1: [RECORDS[1][2]] });
        await spySaveChannel(page, { status: "saved" });
        assert.equal(await page.evaluate(() => globalThis.PdfExporter.export()), false);
        assert.deepEqual(await page.evaluate(() => window.__saves), []);
        assert.equal(await app.text("statusText"), "Não foi possível gerar a cópia marcada.");
        assert.deepEqual(await overlayState(page), { hidden: true, display: "none" });
        assert.ok(
          app.errors.some((error) => /PdfExporter/.test(error)),
          app.errors.join("\n"),
        );

        // A failing save channel, and a page render that fails.
        await app.chooseFiles([pdfFile("Aberto.pdf", Buffer.from(await makePdf({ pages: 1 })))]);
        await prepareExport(page, { 1: [RECORDS[1][0], RECORDS[1][2]] });
        const outcomes = await page.evaluate(async () => {
          const results = [];
          globalThis.BriselPdfSave = { save: async () => Promise.reject(new Error("disco cheio")) };
          results.push(await globalThis.PdfExporter.export());
          const { viewer } = globalThis.BriselBlurExtension;
          const render = viewer.renderPageForExport;
          viewer.renderPageForExport = async () => Promise.reject(new Error("render"));
          let saves = 0;
          globalThis.BriselPdfSave = { save: async () => (saves++, { status: "saved" }) };
          results.push(await globalThis.PdfExporter.export());
          // Another document shown while the page image is made (a tab switch under the overlay): its
          // content must not end up in this copy.
          const ownBytes = viewer.fileBytes;
          viewer.renderPageForExport = async (...args) => {
            const image = await render.apply(viewer, args);
            viewer.fileBytes = new Uint8Array(ownBytes);
            return image;
          };
          results.push(await globalThis.PdfExporter.export());
          viewer.fileBytes = ownBytes;
          return { results, saves, records: globalThis.BriselBlurExtension.annotations.getAll()["1"].length };
        });
        assert.deepEqual(outcomes, { results: [false, false, false], saves: 0, records: 2 });
        assert.equal(await app.text("statusText"), "Não foi possível gerar a cópia marcada.");
      });
    },
  );

  test("blur boxes reaching outside the page are held within it", { timeout: TEST_TIMEOUT_MS }, async () => {
    const source = await boxedPdf();
    await withApp(async (app) => {
      const { page } = app;
      await app.chooseFiles([pdfFile("Danificado.pdf", source)]);
      // Only a damaged or hand-edited draft holds such boxes: one reaching past the top-left corner, one
      // over the whole page and beyond.
      await prepareExport(page, {
        1: [
          blurRecord({ id: "past-corner", start: point(-50, -50), end: point(50, 50), blurIntensity: 14 }),
          blurRecord({ id: "whole-page", start: point(-1, -1), end: point(2, 2), blurIntensity: 4 }),
          penRecord({ id: "pen", thicknessRatio: 0.01, points: [point(0.05, 0.05), point(0.2, 0.05)] }),
        ],
      });
      await spySaveChannel(page, { status: "saved", fileName: "Danificado-marcado.pdf" });
      const saved = await page.evaluate(async () => {
        let blob;
        const originalSave = globalThis.BriselPdfSave.save;
        globalThis.BriselPdfSave.save = async (bytes, name) => {
          blob = [...bytes];
          return originalSave(bytes, name);
        };
        return { answer: await globalThis.PdfExporter.export(), bytes: blob };
      });
      assert.equal(saved.answer, true);
      assert.equal(await app.text("statusText"), "Cópia marcada salva como Danificado-marcado.pdf.");
      const copy = Uint8Array.from(saved.bytes);
      assert.equal(imageCount(await PDFDocument.load(copy)), 2);
      // The page-wide patch lies over the whole page and shows it blurred: the black box's edges turn grey,
      // where a patch placed at the box's own corner showed a white page.
      const pixels = renderPagePixels(copy, { page: 1, dpi: 72 });
      for (const [u, v] of [
        [0.25, 0.5],
        [0.5, 0.375],
      ]) {
        const [red] = pixels.at(u, v);
        assert.ok(red > 20 && red < 235, `blurred box at (${u}, ${v}) reads ${red}`);
      }
      assert.deepEqual(await overlayState(page), { hidden: true, display: "none" });
    });
  });

  test(
    "a blur patch the browser cannot encode fails the whole copy: nothing saved or printed, the tab still changed",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      const source = Buffer.from(await makePdf({ pages: 1, size: [420, 560], text: () => "SECRET" }));
      await withApp(async (app) => {
        const { page } = app;
        await app.chooseFiles([pdfFile("mix.pdf", source)]);
        // A blur box drawn over the text line, and a pen stroke that alone would be written fine.
        await page.evaluate(() => BriselApp.selectTool("blur"));
        await app.drag(point(0.05, 0.05), point(0.7, 0.2));
        await page.evaluate(() => BriselApp.selectTool("pen"));
        await app.drag(point(0.2, 0.6), point(0.6, 0.7));
        assert.deepEqual((await app.tabs()).dirty, ["mix.pdf"]);
        await spySaveChannel(page, { status: "saved", fileName: "mix-marcado.pdf" });
        // The browser's image encoders give nothing back, as when memory runs short.
        await page.evaluate(() => {
          window.__encoders = {
            toBlob: HTMLCanvasElement.prototype.toBlob,
            toDataURL: HTMLCanvasElement.prototype.toDataURL,
            convertToBlob: OffscreenCanvas.prototype.convertToBlob,
          };
          HTMLCanvasElement.prototype.toBlob = (callback) => callback(null);
          HTMLCanvasElement.prototype.toDataURL = () => "data:,";
          OffscreenCanvas.prototype.convertToBlob = () => Promise.reject(new Error("out of memory"));
          window.__printCalls = 0;
          globalThis.BriselDesktopPrint = { open: async () => (window.__printCalls++, { status: "saved" }) };
        });

        await page.click("#exportButton");
        await page.waitForFunction(
          () => document.getElementById("statusText").textContent === "Não foi possível gerar a cópia marcada.",
        );
        assert.deepEqual(await page.evaluate(() => window.__saves), [], "no save channel call");
        assert.deepEqual((await app.tabs()).dirty, ["mix.pdf"], "the tab keeps its unsaved changes");
        assert.equal(await page.evaluate(() => BriselApp.hasUnexportedChanges()), true);
        assert.deepEqual(await overlayState(page), { hidden: true, display: "none" });

        // Printing goes through the same writer.
        await page.keyboard.press("Control+p");
        await page.waitForFunction(() =>
          window.__outputs.toasts.includes("Não foi possível preparar a impressão do PDF marcado."),
        );
        assert.equal(await page.evaluate(() => document.querySelectorAll("iframe").length), 0);
        assert.equal(await page.evaluate(() => window.__printCalls), 0, "nothing printed");

        // With the encoder back, the same marks make a whole copy.
        await page.evaluate(() => {
          const { toBlob, toDataURL, convertToBlob } = window.__encoders;
          Object.assign(HTMLCanvasElement.prototype, { toBlob, toDataURL });
          OffscreenCanvas.prototype.convertToBlob = convertToBlob;
        });
        await page.click("#exportButton");
        await page.waitForFunction(() => !document.querySelector(".document-tab.dirty"));
        assert.equal(await app.text("statusText"), "Cópia marcada salva como mix-marcado.pdf.");
        assert.equal(await page.evaluate(() => window.__saves.length), 1);
      });
    },
  );

  test("overlapping saves keep the overlay until the last one has ended", { timeout: TEST_TIMEOUT_MS }, async () => {
    await withApp(async (app) => {
      const { page } = app;
      await app.chooseFiles([pdfFile("Duplo.pdf", Buffer.from(await makePdf({ pages: 1 })))]);
      await prepareExport(page, { 1: [RECORDS[1][2]] });
      const shown = await page.evaluate(async () => {
        const overlay = document.getElementById("loadingOverlay");
        const visible = () => !overlay.hidden && overlay.style.display === "flex";
        const answers = [];
        globalThis.BriselPdfSave = {
          save: (bytes, name) =>
            new Promise((resolve) => answers.push(() => resolve({ status: "saved", fileName: name }))),
        };
        const first = globalThis.PdfExporter.export();
        const second = globalThis.PdfExporter.export();
        while (answers.length < 2) {
          await new Promise((resolve) => setTimeout(resolve, 20));
        }
        answers[0]();
        await first;
        const afterFirst = visible();
        answers[1]();
        await second;
        return { afterFirst, afterBoth: visible() };
      });
      assert.deepEqual(shown, { afterFirst: true, afterBoth: false });
    });
  });
});
