// The highlighter tools on the real index page: straight and free bands made with the mouse, their
// width at every zoom, their smoothing, how they overlap, and erasing them.
import { test } from "node:test";
import assert from "node:assert/strict";

import { smoothPolyline } from "../../web/src/engine/geometry.js";
import { HIGHLIGHTER_PROFILE } from "../../web/src/engine/highlighter/highlighter-stroke.js";
import {
  clientPoint,
  drag,
  openEngine,
  pageModes,
  pageRecords,
  pixelAt,
  readPixels,
  relayout,
  resetDocument,
  setTool,
  suiteForTests,
  TEST_TIMEOUT_MS,
} from "./support/engine-extensions-harness.js";
import { highlighterRecord, point } from "../support/records.js";

const suite = suiteForTests();

const RED = "#ff0000";
const P = point;

/** Height in CSS px of the band crossing a column of the highlight canvas (one pixel per CSS px). */
async function bandHeightAt(page, x, top, bottom) {
  const { data } = await readPixels(page, "highlight-canvas", { x, y: top, width: 0, height: bottom - top });
  let count = 0;
  for (let i = 3; i < data.length; i += 4) {
    count += data[i] > 60 ? 1 : 0;
  }
  return count;
}

const alphaAt = async (page, x, y) => (await pixelAt(page, "highlight-canvas", x, y))[3];

test(
  "a straight band: its record, its colour on the highlight canvas, its width at every zoom",
  { timeout: TEST_TIMEOUT_MS },
  async (t) => {
    const { context, page, errors } = await openEngine(suite);
    try {
      assert.deepEqual(
        await page.evaluate(() => {
          const { highlighterWidth, highlighterSmoothing } = globalThis.testEngine.getSettings();
          return { highlighterWidth, highlighterSmoothing };
        }),
        { highlighterWidth: 18, highlighterSmoothing: 0.68 },
      );
      for (const tool of ["highlighterLine", "highlighterFree"]) {
        await t.test(`${tool}: the canvas takes the input`, async () => {
          await setTool(page, tool);
          const modes = await pageModes(page);
          assert.ok(
            modes.canvas.includes("draw-mode") && !modes.canvas.includes("pass-through"),
            `${tool}: ${modes.canvas}`,
          );
          assert.ok(
            modes.text.includes("disabled") && !modes.text.includes("highlight-mode"),
            `${tool}: ${modes.text}`,
          );
          assert.equal(modes.cursor, "crosshair", tool);
        });
      }

      await setTool(page, "highlighterLine", { color: RED, opacity: 0.5, highlighterWidth: 18 });
      await drag(page, [P(0.2, 0.5), P(0.8, 0.5)]);
      const [band] = await pageRecords(page);
      assert.deepEqual(Object.keys(band), ["id", "type", "color", "opacity", "widthRatio", "start", "end"]);
      assert.equal(band.type, "highlighterLine");
      assert.equal(band.widthRatio, 18 / 480);
      const [r, g, b, a] = await pixelAt(page, "highlight-canvas", 0.5, 0.5);
      assert.ok(r > 250 && g < 5 && b < 5 && Math.abs(a - 128) <= 2, `translucent red: ${[r, g, b, a]}`);
      assert.equal((await pixelAt(page, "annotation-canvas", 0.5, 0.5))[3], 0, "nothing on the annotation canvas");

      // 18 px at the zoom it was drawn, twice that at twice the zoom, never under 8 px.
      for (const [scale, width] of [
        [1.2, 18],
        [2.4, 36],
        [0.4, 8],
      ]) {
        await t.test(`drawn ${width} px wide at zoom ${scale}`, async () => {
          await relayout(page, scale);
          const measured = await bandHeightAt(page, 0.5, 0.4, 0.6);
          assert.ok(Math.abs(measured - width) <= 2, `${measured} px`);
        });
      }
      await relayout(page, 1.2);

      // The width setting: below 8 px makes an 8 px band, 0 or not a number makes 18 px.
      for (const [setting, ratio] of [
        [4, 8 / 480],
        [0, 18 / 480],
        ["largo", 18 / 480],
      ]) {
        await t.test(`width setting ${JSON.stringify(setting)}`, async () => {
          await resetDocument(page);
          await setTool(page, "highlighterLine", { highlighterWidth: setting });
          await drag(page, [P(0.2, 0.3), P(0.8, 0.3)]);
          assert.equal((await pageRecords(page))[0].widthRatio, ratio);
        });
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test("a free band is smoothed when it ends; a tiny one is not kept", { timeout: TEST_TIMEOUT_MS }, async () => {
  const { context, page, errors } = await openEngine(suite);
  try {
    // Smoothing 0 counts as 0.68.
    await setTool(page, "highlighterFree", { color: RED, opacity: 0.5, highlighterWidth: 18, highlighterSmoothing: 0 });
    await drag(page, [P(0.2, 0.3), P(0.3, 0.5), P(0.4, 0.3), P(0.5, 0.5), P(0.6, 0.3)], { release: false, steps: 6 });
    const raw = await page.evaluate(() => globalThis.testEngine.drawing.points.map(({ x, y }) => ({ x, y })));
    await page.mouse.up();
    const [band, ...more] = await pageRecords(page);
    assert.deepEqual(more, []);
    assert.deepEqual(Object.keys(band), ["id", "type", "color", "opacity", "widthRatio", "smoothing", "points"]);
    assert.equal(band.smoothing, 0.68);
    const expected = smoothPolyline(raw, 0.68, HIGHLIGHTER_PROFILE);
    assert.equal(band.points.length, expected.length);
    band.points.forEach((point, i) => {
      assert.ok(Math.abs(point.x - expected[i].x) < 1e-12 && Math.abs(point.y - expected[i].y) < 1e-12, `point ${i}`);
    });
    assert.ok(raw.length > 10, `points kept along the way: ${raw.length}`);
    assert.ok((await alphaAt(page, 0.2, 0.3)) > 100, "drawn from its first point");

    // Moves of at most 0.0015 of the page add no point: one point is no band.
    await resetDocument(page);
    const spot = await clientPoint(page, 0.5, 0.7);
    await page.mouse.move(spot.x, spot.y);
    await page.mouse.down();
    await page.mouse.move(spot.x + 0.5, spot.y + 0.5);
    assert.equal(await page.evaluate(() => globalThis.testEngine.drawing.points.length), 1);
    await page.mouse.up();
    assert.deepEqual(await pageRecords(page), []);
    assert.equal(await page.evaluate(() => globalThis.testEngine.drawing), null);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test(
  "stored bands are drawn from their points, bands in progress smoothed live; one band never darkens itself",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite);
    try {
      // A spike: drawn through midpoints it still reaches y ≈ 0.275 at x = 0.4; smoothed first it stays far lower.
      const spike = [P(0.2, 0.5), P(0.3, 0.5), P(0.4, 0.2), P(0.5, 0.5), P(0.6, 0.5)];
      const smoothedPeak = Math.min(...smoothPolyline(spike, 0.68, HIGHLIGHTER_PROFILE).map((p) => p.y));
      assert.ok(smoothedPeak > 0.35, `smoothing lowers the spike to ${smoothedPeak}`);
      const stored = highlighterRecord("highlighterFree", {
        id: "s",
        color: RED,
        opacity: 0.5,
        widthRatio: 8 / 480,
        smoothing: 0.68,
        points: spike,
      });
      await resetDocument(page, { 1: [stored] });
      assert.ok((await alphaAt(page, 0.4, 0.275)) > 100, "stored points drawn as they are");
      await page.evaluate((record) => {
        globalThis.testEngine.setDocument({});
        globalThis.testEngine.drawing = { ...record, pageNumber: 1 };
        globalThis.testEngine.renderPage(1);
      }, stored);
      assert.equal(await alphaAt(page, 0.4, 0.275), 0, "in progress: smoothed before drawing");
      assert.ok(
        (await alphaAt(page, 0.4, smoothedPeak + 0.002)) > 100,
        "in progress: drawn through the smoothed points",
      );
      await page.evaluate(() => globalThis.testEngine.setTool("select"));

      // A band that crosses itself keeps one even colour; two separate bands that overlap darken.
      const loop = highlighterRecord("highlighterFree", {
        id: "l",
        color: RED,
        opacity: 0.5,
        widthRatio: 18 / 480,
        smoothing: 0.68,
        points: [P(0.2, 0.5), P(0.5, 0.5), P(0.5, 0.3), P(0.4, 0.3), P(0.4, 0.7)],
      });
      await resetDocument(page, { 1: [loop] });
      const crossing = await alphaAt(page, 0.4, 0.5);
      const plain = await alphaAt(page, 0.25, 0.5);
      assert.ok(plain > 100 && Math.abs(crossing - plain) <= 2, `self crossing ${crossing} against ${plain}`);
      const across = (id, start, end) =>
        highlighterRecord("highlighterLine", { id, color: RED, opacity: 0.5, widthRatio: 18 / 480, start, end });
      await resetDocument(page, { 1: [across("a", P(0.2, 0.5), P(0.8, 0.5)), across("b", P(0.5, 0.2), P(0.5, 0.8))] });
      const overlap = await alphaAt(page, 0.5, 0.5);
      const single = await alphaAt(page, 0.3, 0.5);
      assert.ok(overlap > single + 40, `overlapping bands ${overlap} against ${single}`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "the eraser finds a band within half its width, and undo brings it back",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite);
    try {
      // A band 48 px wide (0.1 of the page's width): reach 0.05 from its centre line, beyond the eraser's 0.01.
      const wide = highlighterRecord("highlighterLine", {
        id: "w",
        color: RED,
        opacity: 0.5,
        widthRatio: 0.1,
        start: P(0.2, 0.5),
        end: P(0.8, 0.5),
      });
      const free = highlighterRecord("highlighterFree", {
        id: "f",
        color: RED,
        opacity: 0.5,
        widthRatio: 0.03,
        smoothing: 0.68,
        points: [P(0.2, 0.2), P(0.5, 0.2), P(0.8, 0.25)],
      });
      await resetDocument(page, { 1: [wide, free] });
      await setTool(page, "eraser", { eraserSize: 6 });
      // Passes 0.045 below the wide band's centre line, outside its free neighbour's reach.
      await drag(page, [P(0.3, 0.545), P(0.7, 0.545)]);
      assert.deepEqual(
        (await pageRecords(page)).map((r) => r.id),
        ["f"],
      );
      assert.equal(await alphaAt(page, 0.5, 0.5), 0, "erased band gone");
      await drag(page, [P(0.6, 0.1), P(0.6, 0.3)]);
      assert.deepEqual(await pageRecords(page), []);
      await page.evaluate(() => globalThis.testEngine.undo());
      await page.evaluate(() => globalThis.testEngine.undo());
      assert.deepEqual(
        (await pageRecords(page)).map((r) => r.id),
        ["w", "f"],
      );
      assert.ok((await alphaAt(page, 0.5, 0.5)) > 100, "undo draws it again");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);
