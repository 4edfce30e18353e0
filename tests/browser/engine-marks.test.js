// The annotation engine on the real index page: a generated PDF in the viewer, marks made with real
// mouse input, checked as records and as pixels on the page's mark canvases.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  clientPoint,
  drag,
  openEngine,
  PAGE_SIZE,
  pageModes,
  pageRecords,
  pixelAt,
  resetDocument,
  setTool as setEngineTool,
  suiteForTests,
  TEST_TIMEOUT_MS,
} from "./support/engine-extensions-harness.js";
import { makePdf } from "../support/pdf-fixtures.js";
import { commentRecord, highlightRecord, penRecord, point, rect, twoPointRecord } from "../support/records.js";

const RED = "#ff0000";
/** How far a clipped draw's edge pixels may be from a whole draw's; a mark missing or drawn twice is 100+. */
const EDGE_SMOOTHING_LEVELS = 24;
/** A plain document of two pages, no stripes under the marks. */
const FIXTURE = "/fixture.pdf";

const suite = suiteForTests({ routes: { [FIXTURE]: Buffer.from(await makePdf({ pages: 2, size: PAGE_SIZE })) } });

const openMarks = (options) => openEngine(suite, { pdf: FIXTURE, ...options });

/** Whether any pixel of a small square around the point is strongly red. */
async function redNear(page, x, y, canvasClass = "annotation-canvas") {
  return page.evaluate(
    ({ canvasClass, x, y }) => {
      const canvas = document.querySelector(`#engineTestArea .pdf-page[data-page-number="1"] .${canvasClass}`);
      const data = canvas
        .getContext("2d")
        .getImageData(Math.floor(x * canvas.width) - 2, Math.floor(y * canvas.height) - 2, 5, 5).data;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] > 200 && data[i + 1] < 60 && data[i + 3] > 150) {
          return true;
        }
      }
      return false;
    },
    { canvasClass, x, y },
  );
}

/** Red strokes 6 px thick unless told otherwise. */
const setTool = (page, tool, settings = { color: RED, opacity: 1, thickness: 6 }) =>
  setEngineTool(page, tool, settings);

/** A red line across the page at height `y`. */
const redLine = (id, y) =>
  twoPointRecord("line", { id, color: RED, thicknessRatio: 0.01, start: point(0.2, y), end: point(0.8, y) });

test("each drawing tool turns a mouse drag into its record and its pixels", { timeout: TEST_TIMEOUT_MS }, async (t) => {
  const { context, page, errors } = await openMarks({ deviceScaleFactor: 1.5 });
  try {
    const twoPoint = ["id", "type", "color", "opacity", "thicknessRatio", "start", "end"];
    const pen = ["id", "type", "color", "opacity", "thicknessRatio", "smoothing", "points"];
    // The drags of the line tools and of the box tools.
    const across = [point(0.2, 0.5), point(0.8, 0.5)];
    const diagonal = [point(0.2, 0.2), point(0.6, 0.5)];
    // probe: where the mark must show; away: a point inside the drag's box where an outline leaves no ink.
    const cases = [
      { tool: "pen", fields: pen, path: [point(0.2, 0.2), point(0.5, 0.3), point(0.6, 0.6)], probe: point(0.5, 0.3) },
      {
        tool: "penSmooth",
        fields: pen,
        path: [point(0.2, 0.2), point(0.5, 0.2), point(0.5, 0.6)],
        probe: point(0.2, 0.2),
      },
      { tool: "line", fields: twoPoint, path: across, probe: point(0.5, 0.5) },
      { tool: "arrow", fields: twoPoint, path: across, probe: point(0.5, 0.5) },
      { tool: "doubleArrow", fields: twoPoint, path: across, probe: point(0.5, 0.5) },
      { tool: "dashedLine", fields: twoPoint, path: across, probe: point(0.21, 0.5) },
      { tool: "rectangle", fields: twoPoint, path: diagonal, probe: point(0.4, 0.2), away: point(0.4, 0.35) },
      { tool: "filledRectangle", fields: twoPoint, path: diagonal, probe: point(0.4, 0.35) },
      { tool: "ellipse", fields: twoPoint, path: diagonal, probe: point(0.6, 0.35), away: point(0.4, 0.35) },
      { tool: "filledEllipse", fields: twoPoint, path: diagonal, probe: point(0.4, 0.35) },
    ];
    for (const { tool, fields, path, probe, away } of cases) {
      await t.test(tool, async () => {
        await resetDocument(page);
        await setTool(page, tool);
        await drag(page, path);
        const records = await pageRecords(page);
        assert.equal(records.length, 1, "one record");
        const [record] = records;
        assert.deepEqual(Object.keys(record), fields, "fields in order");
        assert.equal(record.type, tool === "penSmooth" ? "pen" : tool);
        assert.equal(record.color, RED);
        assert.ok(Math.abs(record.thicknessRatio - 6 / 480) < 1e-9, "thickness ratio");
        if (fields === twoPoint) {
          assert.ok(
            Math.abs(record.start.x - path[0].x) < 0.01 && Math.abs(record.end.y - path.at(-1).y) < 0.01,
            "ends",
          );
        }
        assert.ok(await redNear(page, probe.x, probe.y), "ink at the probe");
        if (away) {
          assert.equal(await redNear(page, away.x, away.y), false, "no ink inside the outline");
        }
        const { changes, order } = await page.evaluate(() => globalThis.testEvents);
        assert.equal(changes.length, 1, "one change");
        assert.deepEqual(order, ["change", "history"]);
      });
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test(
  "pens: smoothing stored only for penSmooth, tiny strokes and cancelled strokes store nothing",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openMarks();
    try {
      const zigzag = [point(0.2, 0.2), point(0.3, 0.4), point(0.4, 0.2), point(0.5, 0.4)];
      await resetDocument(page);
      await setTool(page, "pen");
      await drag(page, zigzag);
      await setTool(page, "penSmooth", { penSmoothing: 0.62 });
      await drag(page, zigzag);
      const [raw, smooth] = await pageRecords(page);
      assert.equal(raw.smoothing, 0);
      assert.equal(smooth.smoothing, 0.62);
      // The raw stroke passes through the zigzag's corner; the smoothed one is pulled away from it.
      const nearest = (points, target) => Math.min(...points.map((p) => Math.hypot(p.x - target.x, p.y - target.y)));
      assert.ok(nearest(raw.points, point(0.3, 0.4)) < 0.003);
      assert.ok(nearest(smooth.points, point(0.3, 0.4)) > 0.01);
      assert.deepEqual(smooth.points[0], raw.points[0]);

      // A stroke that never moves past 0.0012 stores nothing, and its preview goes.
      await resetDocument(page);
      await setTool(page, "pen");
      const spot = await clientPoint(page, 0.5, 0.5);
      await page.mouse.move(spot.x, spot.y);
      await page.mouse.down();
      await page.mouse.move(spot.x + 0.3, spot.y);
      await page.mouse.up();
      assert.deepEqual(await pageRecords(page), []);

      // Changing the tool mid-stroke drops the stroke: its preview goes at once, the release stores nothing.
      await setTool(page, "line");
      await drag(page, [point(0.2, 0.7), point(0.8, 0.7)], { release: false });
      assert.ok(await redNear(page, 0.5, 0.7), "preview drawn");
      await setTool(page, "pen");
      assert.equal(await redNear(page, 0.5, 0.7), false, "preview gone");
      await page.mouse.up();
      assert.deepEqual(await pageRecords(page), []);
      const changes = await page.evaluate(() => globalThis.testEvents.changes.length);
      assert.equal(changes, 0);

      // A pointer cancel ends a valid stroke as a release does: it is stored.
      await drag(page, [point(0.2, 0.4), point(0.8, 0.4)], { release: false });
      await page.evaluate(() =>
        document
          .querySelector('#engineTestArea .pdf-page[data-page-number="1"] .annotation-canvas')
          .dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true })),
      );
      await page.mouse.up();
      assert.equal((await pageRecords(page)).length, 1, "the cancelled stroke is stored once");
      await resetDocument(page);

      // A drag leaving the page keeps drawing on it, with the end clamped to the page's edge.
      await setTool(page, "line");
      const start = await clientPoint(page, 0.5, 0.9);
      await page.mouse.move(start.x, start.y);
      await page.mouse.down();
      await page.mouse.move(start.x, start.y + 400, { steps: 5 });
      await page.mouse.up();
      const [line] = await pageRecords(page);
      assert.equal(line.end.y, 1);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "with select or highlight the annotation canvas lets input through and draws nothing",
  { timeout: TEST_TIMEOUT_MS },
  async (t) => {
    const { context, page } = await openMarks();
    try {
      for (const [tool, canvasClass, textClass] of [
        ["select", "pass-through", null],
        ["highlight", "pass-through", "highlight-mode"],
        ["pen", "draw-mode", "disabled"],
        ["eraser", "eraser-mode", "disabled"],
      ]) {
        await t.test(tool, async () => {
          await resetDocument(page);
          await setTool(page, tool);
          const classes = await pageModes(page);
          assert.ok(classes.canvas.includes(canvasClass), `${classes.canvas}`);
          assert.deepEqual(
            classes.canvas.filter((name) => ["pass-through", "draw-mode", "eraser-mode"].includes(name)),
            [canvasClass],
          );
          if (textClass) {
            assert.ok(classes.text.includes(textClass), `${classes.text}`);
          }
          if (tool === "select" || tool === "highlight") {
            await drag(page, [point(0.2, 0.5), point(0.8, 0.5)]);
            assert.deepEqual(await pageRecords(page), [], "no stroke");
          }
        });
      }
    } finally {
      await context.close();
    }
  },
);

test("the eraser removes what it passes over, as one history step", { timeout: TEST_TIMEOUT_MS }, async () => {
  const { context, page, errors } = await openMarks();
  try {
    const flatEllipse = twoPointRecord("ellipse", {
      id: "flat",
      color: RED,
      thicknessRatio: 0.01,
      start: point(0.2, 0.7),
      end: point(0.8, 0.7),
    });
    const highlight = highlightRecord({
      id: "hl",
      color: RED,
      opacity: 1,
      rects: [rect(0.3, 0.85, 0.3, 0.03)],
      text: "x",
    });
    const kept = redLine("kept", 0.1);
    await resetDocument(page, {
      1: [kept, redLine("a", 0.3), redLine("b", 0.4), redLine("c", 0.5)],
      2: [redLine("other", 0.5)],
    });
    await setTool(page, "eraser", { eraserSize: 18 });
    await drag(page, [point(0.5, 0.25), point(0.5, 0.55)]);
    assert.deepEqual(
      (await pageRecords(page)).map((r) => r.id),
      ["kept"],
    );
    assert.equal(await redNear(page, 0.3, 0.4), false, "erased pixels are gone");
    let events = await page.evaluate(() => globalThis.testEvents);
    assert.equal(events.changes.length, 1, "three removals make one change");
    assert.deepEqual(events.history.at(-1), { canUndo: true, canRedo: false });

    // A pass over nothing makes no history state; the last record of a page takes its key with it.
    await drag(page, [point(0.9, 0.9), point(0.95, 0.95)]);
    events = await page.evaluate(() => globalThis.testEvents);
    assert.equal(events.changes.length, 1);
    await drag(page, [point(0.5, 0.05), point(0.5, 0.15)]);
    const all = await page.evaluate(() => globalThis.testEngine.getAll());
    assert.deepEqual(Object.keys(all), ["2"]);

    // An ellipse dragged flat is drawn as a stroke, and the eraser reaches it; text highlights too.
    await resetDocument(page, { 1: [flatEllipse, highlight] });
    assert.ok(await redNear(page, 0.5, 0.7), "flat ellipse visible");
    await drag(page, [point(0.5, 0.65), point(0.5, 0.9)]);
    assert.deepEqual(await pageRecords(page), []);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("an eraser stroke cut short never leaves screen and history apart", { timeout: TEST_TIMEOUT_MS }, async () => {
  const { context, page, errors } = await openMarks();
  try {
    const state = () =>
      page.evaluate(() => ({
        ids: (globalThis.testEngine.getAll()["1"] ?? []).map((r) => r.id),
        changes: globalThis.testEvents.changes.map((map) => (map["1"] ?? []).map((r) => r.id)),
      }));

    // Tool change mid-stroke: what was removed is committed at once, and undo brings it back.
    await resetDocument(page, { 1: [redLine("a", 0.3), redLine("b", 0.6)] });
    await setTool(page, "eraser");
    await drag(page, [point(0.5, 0.25), point(0.5, 0.35)], { release: false });
    await setTool(page, "pen");
    assert.deepEqual(await state(), { ids: ["b"], changes: [["b"]] });
    await page.mouse.up();
    assert.deepEqual((await state()).changes.length, 1, "the release adds nothing");
    await page.evaluate(() => globalThis.testEngine.undo());
    assert.deepEqual((await state()).ids, ["a", "b"]);
    assert.ok(await redNear(page, 0.5, 0.3), "undo redraws the erased line");

    // Undo mid-stroke undoes the stroke's removals and keeps them for redo.
    await resetDocument(page, { 1: [redLine("a", 0.3), redLine("b", 0.6)] });
    await setTool(page, "eraser");
    await drag(page, [point(0.5, 0.25), point(0.5, 0.35)], { release: false });
    await page.evaluate(() => globalThis.testEngine.undo());
    await page.mouse.up();
    assert.deepEqual((await state()).ids, ["a", "b"]);
    await page.evaluate(() => globalThis.testEngine.redo());
    assert.deepEqual((await state()).ids, ["b"]);

    // A relayout (zoom) mid-stroke: nothing is removed, on screen or in the records.
    await resetDocument(page, { 1: [redLine("a", 0.3), redLine("b", 0.6)] });
    await setTool(page, "eraser");
    await drag(page, [point(0.5, 0.25), point(0.5, 0.35)], { release: false });
    assert.deepEqual((await state()).ids, ["b"], "removed at once while erasing");
    await page.evaluate(async () => {
      globalThis.testViewer.scale = 1.5;
      await globalThis.testViewer.buildContinuousView(1, true);
    });
    await page.mouse.up();
    assert.deepEqual(await state(), { ids: ["a", "b"], changes: [] });
    assert.ok(await redNear(page, 0.5, 0.3), "the line is drawn again on the new layout");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
});

test("undo and redo move through commits and redraw", { timeout: TEST_TIMEOUT_MS }, async () => {
  const { context, page } = await openMarks();
  try {
    await resetDocument(page);
    await setTool(page, "line");
    await drag(page, [point(0.2, 0.3), point(0.8, 0.3)]);
    await drag(page, [point(0.2, 0.6), point(0.8, 0.6)]);
    await page.evaluate(() => globalThis.testEngine.undo());
    assert.equal((await pageRecords(page)).length, 1);
    assert.equal(await redNear(page, 0.5, 0.6), false);
    assert.ok(await redNear(page, 0.5, 0.3));
    await page.evaluate(() => globalThis.testEngine.redo());
    assert.equal((await pageRecords(page)).length, 2);
    assert.ok(await redNear(page, 0.5, 0.6));

    // A new stroke after an undo drops redo.
    await page.evaluate(() => globalThis.testEngine.undo());
    await drag(page, [point(0.2, 0.8), point(0.8, 0.8)]);
    const events = await page.evaluate(() => globalThis.testEvents);
    assert.deepEqual(events.history.at(-1), { canUndo: true, canRedo: false });
    await page.evaluate(() => globalThis.testEngine.redo());
    assert.deepEqual(
      (await pageRecords(page)).map((r) => r.start.y.toFixed(1)),
      ["0.3", "0.8"],
    );

    // setDocument leaves nothing to undo, raises no change.
    const before = events.changes.length;
    await page.evaluate(() => globalThis.testEngine.setDocument({ 1: [] }));
    const after = await page.evaluate(() => globalThis.testEvents);
    assert.equal(after.changes.length, before);
    assert.deepEqual(after.history.at(-1), { canUndo: false, canRedo: false });
  } finally {
    await context.close();
  }
});

test(
  "stored marks are drawn at any zoom and device ratio, text marks under the others",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openMarks({ deviceScaleFactor: 2 });
    try {
      const records = {
        1: [
          highlightRecord({
            id: "h",
            color: "#00ff00",
            opacity: 0.5,
            rects: [rect(0.1, 0.1, 0.3, 0.04), rect(0.2, 0.1, 0.3, 0.04)],
            text: "t",
          }),
          commentRecord({
            id: "c",
            rects: [rect(0.1, 0.3, 0.4, 0.04)],
            text: "t",
            comment: "nota",
            createdAt: "2026-01-01T00:00:00.000Z",
          }),
          { id: "u", type: "mystery", color: RED },
          twoPointRecord("line", {
            id: "l",
            color: RED,
            thicknessRatio: 0.01,
            start: point(0.1, 0.6),
            end: point(0.9, 0.6),
          }),
        ],
      };
      await resetDocument(page, records);
      const sizes = await page.evaluate(() => {
        const shell = document.querySelector('#engineTestArea .pdf-page[data-page-number="1"] .page-shell');
        const canvas = shell.querySelector(".annotation-canvas");
        const highlight = shell.querySelector(".highlight-canvas");
        return [canvas.width, canvas.height, highlight.width, highlight.height];
      });
      assert.deepEqual(sizes, [960, 1200, 480, 600]);
      // One even colour where the two highlight fragments overlap.
      const single = await pixelAt(page, "highlight-canvas", 0.15, 0.12);
      const overlap = await pixelAt(page, "highlight-canvas", 0.3, 0.12);
      assert.deepEqual(overlap, single);
      assert.ok(single[1] > 200 && single[3] > 100);
      // The comment: underline on the highlight canvas, marker at the top-right of its text.
      const underline = await pixelAt(page, "highlight-canvas", 0.3, 0.34 - 2.5 / 600);
      assert.ok(underline[0] > 200 && underline[3] > 150, `underline ${underline}`);
      const marker = await pixelAt(page, "annotation-canvas", 0.5 - 5 / 480, 0.3 + 4 / 600);
      assert.deepEqual(marker.slice(0, 3), [245, 158, 11]);
      // The line after an unknown record is still drawn.
      assert.ok(await redNear(page, 0.5, 0.6));

      // At a larger zoom the same records land at the same page fractions.
      await page.evaluate(async () => {
        globalThis.testViewer.scale = 2.4;
        await globalThis.testViewer.buildContinuousView(1, true);
      });
      const width = await page.evaluate(
        () => document.querySelector('#engineTestArea .pdf-page[data-page-number="1"] .highlight-canvas').width,
      );
      assert.equal(width, 960);
      assert.ok(await redNear(page, 0.5, 0.6));
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "a change redraws only where it lands, leaving the same pixels as drawing the page whole",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    // A fractional device ratio puts region edges between buffer pixels.
    const { context, page, errors } = await openMarks({ deviceScaleFactor: 1.5 });
    try {
      const wavy = (id, y) =>
        penRecord({
          id,
          opacity: 0.6,
          thicknessRatio: 0.01,
          points: Array.from({ length: 40 }, (_, i) => point(0.1 + i * 0.02, y + 0.05 * Math.sin(i / 3))),
        });
      const highlight = highlightRecord({
        id: "hl",
        color: "#00ff00",
        opacity: 0.5,
        rects: [rect(0.1, 0.45, 0.6, 0.05)],
        text: "x",
      });
      await resetDocument(page, { 1: [wavy("far", 0.1), wavy("a", 0.4), highlight, wavy("b", 0.5)] });
      // Counts the records each draw paints, and answers how far the canvases are from what a whole draw
      // of the page gives (0 to 255). A clipped draw smooths edges a little differently: a few levels.
      await page.evaluate(() => {
        const engine = globalThis.testEngine;
        const paint = engine.drawAnnotation.bind(engine);
        globalThis.painted = [];
        engine.drawAnnotation = (view, record) => {
          globalThis.painted.push(record.id);
          paint(view, record);
        };
        globalThis.sameAsWholeDraw = () => {
          const shell = document.querySelector('#engineTestArea .pdf-page[data-page-number="1"] .page-shell');
          const canvases = [shell.querySelector(".annotation-canvas"), shell.querySelector(".highlight-canvas")];
          const pixels = () => canvases.map((c) => c.getContext("2d").getImageData(0, 0, c.width, c.height).data);
          const shown = pixels();
          engine.renderPage(1);
          const whole = pixels();
          // Premultiplied, as the screen blends them: a faint edge pixel's colour may read anything.
          const premultiplied = (data, i, c) => (c === 3 ? data[i + 3] : (data[i + c] * data[i + 3]) / 255);
          let worst = 0;
          shown.forEach((data, n) => {
            for (let i = 0; i < data.length; i += 4) {
              for (let c = 0; c < 4; c++) {
                worst = Math.max(worst, Math.abs(premultiplied(data, i, c) - premultiplied(whole[n], i, c)));
              }
            }
          });
          return worst;
        };
      });
      const step = async (what, action) => {
        await page.evaluate(() => (globalThis.painted.length = 0));
        await action();
        const painted = await page.evaluate(() => [...globalThis.painted]);
        const worst = await page.evaluate(() => globalThis.sameAsWholeDraw());
        assert.ok(worst <= EDGE_SMOOTHING_LEVELS, `${what}: pixels ${worst} levels from a whole draw`);
        return painted;
      };

      await setTool(page, "pen", { color: RED, opacity: 0.7, thickness: 8 });
      // A stroke across "a" and "b": the records it crosses are drawn again under it, "far" is not.
      let painted = await step("a stroke across two others", () => drag(page, [point(0.3, 0.3), point(0.5, 0.6)]));
      assert.equal(painted.includes("far"), false, `${painted}`);
      assert.ok(painted.includes("a") && painted.includes("b"), `${painted}`);
      await setTool(page, "rectangle", { color: RED, opacity: 0.5, thickness: 4 });
      await step("a box over the top stroke", () => drag(page, [point(0.05, 0.05), point(0.4, 0.2)]));
      painted = await step("undo", () => page.evaluate(() => globalThis.testEngine.undo()));
      assert.ok(painted.includes("far") && !painted.includes("b"), `${painted}`);
      await step("redo", () => page.evaluate(() => globalThis.testEngine.redo()));
      await setTool(page, "eraser", { eraserSize: 18 });
      await step("an eraser stroke", () => drag(page, [point(0.35, 0.3), point(0.35, 0.65)]));
      // A change to a record without a box of its own draws the page whole.
      await step("the highlight undone and done again", async () => {
        await page.evaluate(() => {
          const engine = globalThis.testEngine;
          engine.deleteAnnotation(1, "hl");
          engine.undo();
        });
      });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);
