// Scanned pages: bilevel images in JBIG2 (decoded by PDF.js's WebAssembly module, which the viewer
// must point it to) and CCITT fax encodings render instead of staying blank.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { concatTransformationMatrix, drawObject, PDFDocument, popGraphicsState, pushGraphicsState } from "pdf-lib";
import { openPdf, VIEWER_TEST_TIMEOUT_MS, withViewerPage } from "./support/viewer-harness.js";

/** Side of the test image, pixels. */
const IMAGE_SIZE = 16;

/**
 * A 16x16 bilevel image with a black 8x8 square in its middle, coded with CCITT Group 4 (2-D, no
 * uncompressed mode) and closed by EOFB. Code words, per row against the row above:
 * V0 "1", pass "0001", horizontal "001" + white run 4 "1011" + black run 8 "000101".
 */
function group4Square() {
  const rows = [
    ...Array(4).fill("1"), // white rows under an all-white reference
    "001" + "1011" + "000101" + "1", // first black row: horizontal mode, then V0 to the line end
    ...Array(7).fill("111"), // the same row again: three V0
    "0001" + "1", // back to white: pass over the black run, then V0
    ...Array(3).fill("1"),
  ];
  const bits = rows.join("") + "000000000001".repeat(2);
  const bytes = new Uint8Array(Math.ceil(bits.length / 8));
  for (let i = 0; i < bits.length; i++) {
    bytes[i >> 3] |= Number(bits[i]) << (7 - (i & 7));
  }
  return bytes;
}

/** @param {number} value */
const u32 = (value) => [(value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];

/** One JBIG2 segment of page 1 that refers to no other segment. */
function jbig2Segment(number, type, data) {
  return [...u32(number), type, 0, 1, ...u32(data.length), ...data];
}

/** The same square as an embedded JBIG2 stream: page information, one MMR-coded generic region, end of page. */
function jbig2Square() {
  const pageInformation = [...u32(IMAGE_SIZE), ...u32(IMAGE_SIZE), ...u32(0), ...u32(0), 0, 0, 0];
  const regionInformation = [...u32(IMAGE_SIZE), ...u32(IMAGE_SIZE), ...u32(0), ...u32(0), 0];
  const MMR = 1;
  const genericRegion = [...regionInformation, MMR, ...group4Square()];
  const PAGE_INFORMATION = 48;
  const IMMEDIATE_GENERIC_REGION = 38;
  const END_OF_PAGE = 49;
  return new Uint8Array([
    ...jbig2Segment(0, PAGE_INFORMATION, pageInformation),
    ...jbig2Segment(1, IMMEDIATE_GENERIC_REGION, genericRegion),
    ...jbig2Segment(2, END_OF_PAGE, []),
  ]);
}

/** A 200x200 pt page covered by one bilevel image stream with the given filter. */
async function imagePdf(bytes, filter, decodeParms) {
  const document = await PDFDocument.create();
  const page = document.addPage([200, 200]);
  const image = document.context.stream(bytes, {
    Type: "XObject",
    Subtype: "Image",
    Width: IMAGE_SIZE,
    Height: IMAGE_SIZE,
    BitsPerComponent: 1,
    ColorSpace: "DeviceGray",
    Filter: filter,
    ...(decodeParms && { DecodeParms: decodeParms }),
  });
  const name = page.node.newXObject("Im", document.context.register(image));
  page.pushOperators(
    pushGraphicsState(),
    concatTransformationMatrix(200, 0, 0, 200, 0, 0),
    drawObject(name),
    popGraphicsState(),
  );
  return document.save();
}

describe("viewer: scanned images", () => {
  test("JBIG2 and CCITT images render", { timeout: VIEWER_TEST_TIMEOUT_MS }, async () => {
    const pdfs = {
      "/jbig2.pdf": await imagePdf(jbig2Square(), "JBIG2Decode"),
      "/ccitt.pdf": await imagePdf(group4Square(), "CCITTFaxDecode", { K: -1, Columns: IMAGE_SIZE, Rows: IMAGE_SIZE }),
    };
    await withViewerPage({ pdfs }, async (page, { requests }) => {
      for (const path of Object.keys(pdfs)) {
        await openPdf(page, path);
        await page.evaluate(() => globalThis.viewer.restoreViewState({ scale: 1 }));
        // Grey levels at the page centre (inside the square) and near a corner (outside it).
        const samples = await page.evaluate(() => {
          const canvas = document.querySelector("#testPagesContainer .pdf-canvas");
          const context = canvas.getContext("2d");
          const grey = (x, y) => context.getImageData(x, y, 1, 1).data[0];
          return { centre: grey(100, 100), corner: grey(20, 20), edgeInside: grey(55, 55), edgeOutside: grey(45, 45) };
        });
        assert.deepEqual(
          {
            centre: samples.centre < 60,
            corner: samples.corner > 200,
            edgeInside: samples.edgeInside < 60,
            edgeOutside: samples.edgeOutside > 200,
          },
          { centre: true, corner: true, edgeInside: true, edgeOutside: true },
          `${path}: ${JSON.stringify(samples)}`,
        );
      }
      assert.ok(
        requests.some((url) => /\/pdfjs\/wasm\/jbig2\.wasm$/.test(url)),
        "the JBIG2 decoder came from the build's wasm folder",
      );
    });
  });
});
