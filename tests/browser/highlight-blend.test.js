// Highlights as the window shows them in Chromium: multiplied into the page, so black under every highlight
// kind stays black and white takes the same colour as in the marked copy a reader shows.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import {
  BLACK_LIMIT,
  COLOUR_TOLERANCE,
  HIGHLIGHT_MARKS,
  makeHalfBlackPdf,
  OVER_BLACK_X,
  OVER_WHITE_X,
} from "../support/highlight-blend.js";
import { renderPagePixels } from "../support/pdf-pixels.js";
import { pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

/**
 * The colours a screenshot shows at page-normalised points of the first page.
 * @param {import("playwright-core").Page} page
 * @param {Array<[number, number]>} points
 * @returns {Promise<Array<[number, number, number]>>}
 */
async function shownColours(page, points) {
  const png = await page.locator('.pdf-page[data-page-number="1"] .page-shell').screenshot();
  return page.evaluate(
    async ({ base64, points }) => {
      const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      return points.map(([x, y]) => [
        ...context.getImageData(Math.floor(x * image.width), Math.floor(y * image.height), 1, 1).data.slice(0, 3),
      ]);
    },
    { base64: png.toString("base64"), points },
  );
}

test("every highlight kind tints the page as the marked copy does", TEST_TIMEOUT, async () => {
  await withApp(async (app) => {
    await app.chooseFiles([pdfFile("meia-pagina.pdf", Buffer.from(await makeHalfBlackPdf()))]);
    await app.page.evaluate(
      (records) => BriselHighlightExtension.annotations.setDocument({ 1: records }),
      HIGHLIGHT_MARKS.map(({ record }) => record),
    );
    const points = HIGHLIGHT_MARKS.flatMap(({ y }) => [
      [OVER_BLACK_X, y],
      [OVER_WHITE_X, y],
    ]);
    const shown = await shownColours(app.page, points);

    const download = app.page.waitForEvent("download");
    await app.page.click("#exportButton");
    const copy = renderPagePixels(readFileSync(await (await download).path()));

    HIGHLIGHT_MARKS.forEach(({ record, y }, index) => {
      const overBlack = shown[index * 2];
      assert.ok(
        overBlack.every((channel) => channel < BLACK_LIMIT),
        `${record.type}: black under it shows as ${overBlack}`,
      );
      const overWhite = shown[index * 2 + 1];
      const inCopy = copy.at(OVER_WHITE_X, y);
      assert.ok(
        overWhite.every((channel, channelIndex) => Math.abs(channel - inCopy[channelIndex]) <= COLOUR_TOLERANCE),
        `${record.type}: white under it shows as ${overWhite}, in the copy as ${inCopy}`,
      );
    });
    assert.deepEqual(app.errors, []);
  });
});
