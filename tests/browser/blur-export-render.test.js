// Rendering single pages for the marked copy: twice the page size in points by default, rotation
// applied, opaque white ground, apart from the page views and the viewer's state.
import { test } from "node:test";
import assert from "node:assert/strict";

import { ANNOTATED_BOXES, makeScreenAndPrintAnnotationsPdf } from "../support/pdf-fixtures.js";
import { blurRecord, point } from "../support/records.js";
import {
  openEngine,
  pixelAt,
  resetDocument,
  suiteForTests,
  TEST_TIMEOUT_MS,
} from "./support/engine-extensions-harness.js";

const suite = suiteForTests({
  routes: { "/annotated.pdf": Buffer.from(await makeScreenAndPrintAnnotationsPdf()) },
});

/**
 * Renders a page for export in the test viewer and describes the canvas: its size, whether it is in
 * the document, and the pixels at a few page-normalised points.
 */
function renderForExport(page, pageNumber, scale, probes = []) {
  return page.evaluate(
    async ({ pageNumber, scale, probes }) => {
      const canvas = await globalThis.testViewer.renderPageForExport(
        pageNumber,
        ...(scale === undefined ? [] : [scale]),
      );
      const ctx = canvas.getContext("2d");
      return {
        width: canvas.width,
        height: canvas.height,
        attached: canvas.isConnected,
        pixels: probes.map(({ x, y }) => [
          ...ctx.getImageData(Math.floor(x * canvas.width), Math.floor(y * canvas.height), 1, 1).data,
        ]),
      };
    },
    { pageNumber, scale, probes },
  );
}

test(
  "pages render for export at twice their size in points, rotated, on opaque white",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite, { pdf: "/sizes.pdf" });
    try {
      const before = await page.evaluate(() => {
        const viewer = globalThis.testViewer;
        return {
          state: viewer.getViewState(),
          token: viewer.layoutToken,
          articles: document.querySelectorAll("#engineTestArea .pdf-page").length,
        };
      });
      // The white margins above and below the stripes; turned a quarter, they stand left and right.
      const upright = [
        { x: 0.5, y: 0.02 },
        { x: 0.5, y: 0.98 },
      ];
      const turned = [
        { x: 0.02, y: 0.5 },
        { x: 0.98, y: 0.5 },
      ];
      const cases = [
        ["US Letter at the default scale", 1, undefined, 1224, 1584, upright],
        ["A4 in fractional points: rounded up", 2, undefined, 1191, 1684, upright],
        ["/Rotate 90: the width comes from the page's height", 3, undefined, 1000, 800, turned],
        ["a scale of 1", 1, 1, 612, 792, upright],
      ];
      for (const [name, pageNumber, scale, width, height, margins] of cases) {
        const result = await renderForExport(page, pageNumber, scale, margins);
        assert.deepEqual([result.width, result.height], [width, height], name);
        assert.equal(result.attached, false, `${name}: a canvas of its own`);
        assert.deepEqual(
          result.pixels,
          [
            [255, 255, 255, 255],
            [255, 255, 255, 255],
          ],
          `${name}: margins white and opaque`,
        );
      }
      // The content is there: across the stripes the canvas holds black and white.
      const row = await page.evaluate(async () => {
        const canvas = await globalThis.testViewer.renderPageForExport(1);
        const data = canvas.getContext("2d").getImageData(0, canvas.height / 2, canvas.width, 1).data;
        let dark = 0;
        let light = 0;
        for (let i = 0; i < data.length; i += 4) {
          dark += data[i] < 30 ? 1 : 0;
          light += data[i] > 225 ? 1 : 0;
        }
        return { dark, light, width: canvas.width };
      });
      assert.ok(row.dark > row.width * 0.3 && row.light > row.width * 0.3, JSON.stringify(row));

      const after = await page.evaluate(() => {
        const viewer = globalThis.testViewer;
        return {
          state: viewer.getViewState(),
          token: viewer.layoutToken,
          articles: document.querySelectorAll("#engineTestArea .pdf-page").length,
        };
      });
      assert.deepEqual(after, before, "the view and its layout are untouched");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "render for export fails with no document, or a page the document lacks",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page } = await openEngine(suite, { pdf: "/sizes.pdf" });
    try {
      const outcome = (pageNumber) =>
        page.evaluate(
          (pageNumber) =>
            globalThis.testViewer.renderPageForExport(pageNumber).then(
              () => "rendered",
              (error) => `rejected: ${error?.message}`,
            ),
          pageNumber,
        );
      assert.match(await outcome(4), /^rejected: /);
      assert.match(await outcome(0), /^rejected: /);
      await page.evaluate(() => globalThis.testViewer.close());
      assert.equal(await outcome(1), "rejected: Nenhum PDF aberto.");
    } finally {
      await context.close();
    }
  },
);

/**
 * The mean colour (RGB) of the middle of a page-normalised box on a canvas: the box less a tenth of
 * its size on each side, so edges drawn at different scales do not count.
 * @param {import("playwright-core").Page} page
 * @param {"screen" | "export"} which the page view's canvas, or a page rendered for export
 * @param {{ x: number, y: number, width: number, height: number }[]} boxes
 */
function meanColours(page, which, boxes) {
  return page.evaluate(
    async ({ which, boxes }) => {
      const canvas =
        which === "screen"
          ? document.querySelector('#engineTestArea .pdf-page[data-page-number="1"] .pdf-canvas')
          : await globalThis.testViewer.renderPageForExport(1);
      const ctx = canvas.getContext("2d");
      return boxes.map((box) => {
        const x = Math.round((box.x + box.width / 10) * canvas.width);
        const y = Math.round((box.y + box.height / 10) * canvas.height);
        const width = Math.round(box.width * 0.8 * canvas.width);
        const height = Math.round(box.height * 0.8 * canvas.height);
        const data = ctx.getImageData(x, y, width, height).data;
        const sum = [0, 0, 0];
        for (let i = 0; i < data.length; i += 4) {
          sum[0] += data[i];
          sum[1] += data[i + 1];
          sum[2] += data[i + 2];
        }
        return sum.map((total) => Math.round(total / (width * height)));
      });
    },
    { which, boxes },
  );
}

test(
  "the file's own annotations render for export as the screen shows them, also under a blur box",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite, { pdf: "/annotated.pdf" });
    try {
      // A blur box over both annotations: the user sees the square blurred, and no stamp.
      await resetDocument(page, { 1: [blurRecord({ id: "b", start: point(0.05, 0.25), end: point(0.95, 0.75) })] });
      const { screenOnly, printOnly } = ANNOTATED_BOXES;
      const centre = (box) => [box.x + box.width / 2, box.y + box.height / 2];
      const blurred = {
        screenOnly: await pixelAt(page, "annotation-canvas", ...centre(screenOnly)),
        printOnly: await pixelAt(page, "annotation-canvas", ...centre(printOnly)),
      };
      assert.ok(blurred.screenOnly[0] > 200 && blurred.screenOnly[2] < 100, `blurred square: ${blurred.screenOnly}`);
      assert.ok(
        blurred.printOnly.slice(0, 3).every((c) => c > 200),
        `no stamp under the blur: ${blurred.printOnly}`,
      );

      const screen = await meanColours(page, "screen", [screenOnly, printOnly]);
      assert.deepEqual(
        screen,
        [
          [255, 0, 0],
          [255, 255, 255],
        ],
        "on screen: the square, and no stamp",
      );
      assert.deepEqual(
        await meanColours(page, "export", [screenOnly, printOnly]),
        screen,
        "the page for export: the square that the screen shows, and no stamp",
      );
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);
