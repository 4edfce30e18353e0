// The blur tool on the real index page: boxes made with the mouse, their blurred pixels drawn from the
// page image, erasing and undo, redraws after page renders, and the registry others reach it through.
import { test } from "node:test";
import assert from "node:assert/strict";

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
import { blurRecord, penRecord, point } from "../support/records.js";

const suite = suiteForTests();

/** Spread and mean of the red channel, and the smallest alpha, over pixels. */
function stats({ data }) {
  let min = 255;
  let max = 0;
  let sum = 0;
  let minAlpha = 255;
  for (let i = 0; i < data.length; i += 4) {
    min = Math.min(min, data[i]);
    max = Math.max(max, data[i]);
    sum += data[i];
    minAlpha = Math.min(minAlpha, data[i + 3]);
  }
  return { spread: max - min, mean: sum / (data.length / 4), minAlpha };
}

/** Pixels of the outline's blue. */
function bluePixels({ data }) {
  let count = 0;
  for (let i = 0; i < data.length; i += 4) {
    count += data[i + 2] > 150 && data[i] < 120 && data[i + 3] > 100 ? 1 : 0;
  }
  return count;
}

const blurBox = (id, start, end, blurIntensity) => blurRecord({ id, start, end, blurIntensity });

test(
  "a blur drag stores its box and shows the page's content inside it blurred",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    // A device ratio of 2 makes the page canvas twice the CSS size: the blurred image must still line up.
    const { context, page, errors } = await openEngine(suite, { deviceScaleFactor: 2 });
    try {
      await setTool(page, "blur", { blurIntensity: 20 });
      const classes = await pageModes(page);
      assert.ok(
        classes.canvas.includes("draw-mode") && !classes.canvas.includes("pass-through"),
        `canvas: ${classes.canvas}`,
      );
      assert.ok(classes.text.includes("disabled"), `text layer: ${classes.text}`);

      // While dragging, the box in progress is outlined in blue.
      await drag(page, [point(0.2, 0.02), point(0.7, 0.4)], { release: false });
      const bottomEdge = { x: 0.3, y: 0.395, width: 0.3, height: 0.01 };
      assert.ok(
        bluePixels(await readPixels(page, "annotation-canvas", bottomEdge)) > 10,
        "dashed outline while dragging",
      );
      await page.mouse.up();

      const [record, ...more] = await pageRecords(page);
      assert.deepEqual(more, []);
      assert.deepEqual(Object.keys(record), ["id", "type", "start", "end", "blurIntensity"]);
      assert.equal(record.type, "blur");
      assert.equal(record.blurIntensity, 20);
      assert.ok(Math.abs(record.start.x - 0.2) < 0.01 && Math.abs(record.end.y - 0.4) < 0.01, JSON.stringify(record));

      // The stripes under the box: sharp on the page canvas, even grey on the annotation canvas.
      const stripes = { x: 0.3, y: 0.25, width: 0.3, height: 0.02 };
      const source = stats(await readPixels(page, "pdf-canvas", stripes));
      const blurred = stats(await readPixels(page, "annotation-canvas", stripes));
      assert.ok(source.spread > 200, `page canvas is sharp: ${JSON.stringify(source)}`);
      assert.ok(blurred.spread < 40, `blurred evenly: ${JSON.stringify(blurred)}`);
      assert.ok(blurred.mean > 90 && blurred.mean < 180, `mid grey: ${JSON.stringify(blurred)}`);
      assert.equal(blurred.minAlpha, 255, "the blur covers the page beneath");
      // The white band above the stripes stays light: the image is drawn where it was read.
      const band = stats(await readPixels(page, "annotation-canvas", { x: 0.3, y: 0.025, width: 0.3, height: 0.01 }));
      assert.ok(band.mean > 225, `white band stays white: ${JSON.stringify(band)}`);
      // No outline once stored; nothing outside the box.
      assert.equal(bluePixels(await readPixels(page, "annotation-canvas", bottomEdge)), 0, "no outline after release");
      assert.equal((await pixelAt(page, "annotation-canvas", 0.8, 0.25))[3], 0, "outside the box");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "blur strength and drag length: what is stored and how strongly it is drawn",
  { timeout: TEST_TIMEOUT_MS },
  async (t) => {
    const { context, page, errors } = await openEngine(suite);
    try {
      const cases = [
        ["intensity 0 is stored as 14", 0, 14],
        ["intensity 100 is stored as given", 100, 100],
        ["intensity 2 is stored as given", 2, 2],
      ];
      for (const [name, setting, stored] of cases) {
        await t.test(name, async () => {
          await resetDocument(page);
          await setTool(page, "blur", { blurIntensity: setting });
          await drag(page, [point(0.3, 0.3), point(0.6, 0.5)]);
          const records = await pageRecords(page);
          assert.equal(records.length, 1);
          assert.equal(records[0].blurIntensity, stored);
        });
      }

      // 100 is drawn with radius 30, 2 with radius 3: the weaker leaves stripes visible, the stronger none.
      const region = { x: 0.3, y: 0.4, width: 0.3, height: 0.02 };
      const strongest = { start: point(0.1, 0.3), end: point(0.9, 0.5) };
      await resetDocument(page, { 1: [blurBox("a", strongest.start, strongest.end, 100)] });
      const strong = stats(await readPixels(page, "annotation-canvas", region));
      await resetDocument(page, { 1: [blurBox("b", strongest.start, strongest.end, 30)] });
      const thirty = stats(await readPixels(page, "annotation-canvas", region));
      await resetDocument(page, { 1: [blurBox("c", strongest.start, strongest.end, 2)] });
      const weak = stats(await readPixels(page, "annotation-canvas", region));
      assert.ok(
        Math.abs(strong.mean - thirty.mean) < 2 && Math.abs(strong.spread - thirty.spread) <= 2,
        "100 draws like 30",
      );
      assert.ok(weak.spread > strong.spread, `radius 3 blurs less: ${weak.spread} against ${strong.spread}`);

      // A drag of at most 0.004 stores nothing, and its preview goes.
      await resetDocument(page);
      await setTool(page, "blur", { blurIntensity: 14 });
      const spot = await clientPoint(page, 0.5, 0.5);
      await page.mouse.move(spot.x, spot.y);
      await page.mouse.down();
      // 1.2 px each way on a page of 480 × 600 px: 0.0032 of the page, enough for a line, not for a blur.
      await page.mouse.move(spot.x + 1.2, spot.y + 1.2);
      await page.mouse.up();
      assert.deepEqual(await pageRecords(page), []);
      assert.equal((await pixelAt(page, "annotation-canvas", 0.5, 0.5))[3], 0, "preview gone");

      // A pointer cancel ends a box as a release does: a long enough one is stored, once.
      await drag(page, [point(0.2, 0.6), point(0.5, 0.8)], { release: false });
      await page.evaluate(() =>
        document
          .querySelector('#engineTestArea .pdf-page[data-page-number="1"] .annotation-canvas')
          .dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true })),
      );
      await page.mouse.up();
      assert.equal((await pageRecords(page)).length, 1, "the cancelled box is stored");
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "the eraser removes a blur box, undo brings it back blurred, redo removes it again",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite);
    try {
      const kept = blurBox("kept", point(0.1, 0.6), point(0.4, 0.8));
      await resetDocument(page, { 1: [blurBox("gone", point(0.5, 0.2), point(0.8, 0.4)), kept] });
      const inside = { x: 0.55, y: 0.3, width: 0.2, height: 0.02 };
      assert.ok(stats(await readPixels(page, "annotation-canvas", inside)).minAlpha === 255);

      // The eraser passes beside the box, within its radius (18 px of 600 = 0.03), never inside it.
      await setTool(page, "eraser", { eraserSize: 18 });
      await drag(page, [point(0.82, 0.15), point(0.82, 0.3)]);
      assert.deepEqual(
        (await pageRecords(page)).map((r) => r.id),
        ["kept"],
      );
      assert.equal(stats(await readPixels(page, "annotation-canvas", inside)).minAlpha, 0, "erased box is gone");

      await page.evaluate(() => globalThis.testEngine.undo());
      assert.deepEqual(
        (await pageRecords(page)).map((r) => r.id),
        ["gone", "kept"],
      );
      const back = stats(await readPixels(page, "annotation-canvas", inside));
      assert.ok(back.minAlpha === 255 && back.spread < 40, `blurred again: ${JSON.stringify(back)}`);

      await page.evaluate(() => globalThis.testEngine.redo());
      assert.deepEqual(
        (await pageRecords(page)).map((r) => r.id),
        ["kept"],
      );
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "boxes follow the page image: placeholder without it, redrawn after each render, edges and zoom",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite);
    try {
      // At the page's corner the blur reads only page pixels and stays opaque up to the edge.
      await resetDocument(page, { 1: [blurBox("corner", point(0, 0), point(0.3, 0.3))] });
      const corner = await pixelAt(page, "annotation-canvas", 0.001, 0.001);
      assert.equal(corner[3], 255, `opaque at the corner: ${corner}`);
      assert.ok(corner[0] > 200, `the white margin stays white: ${corner}`);

      // Without a page image (a freed canvas) the box shows the placeholder colour.
      const placeholder = await page.evaluate(() => {
        const view = globalThis.testEngine.pages.get(1);
        const { width, height } = view.pdfCanvas;
        view.pdfCanvas.width = 0;
        globalThis.testEngine.renderPage(1);
        const pixel = [...view.ctx.getImageData(10, 10, 1, 1).data];
        view.pdfCanvas.width = width;
        view.pdfCanvas.height = height;
        return pixel;
      });
      assert.deepEqual(
        placeholder.slice(0, 3).map((v) => Math.round(v / 4)),
        [37, 41, 46],
        `placeholder: ${placeholder}`,
      );
      assert.ok(Math.abs(placeholder[3] - 133) <= 1, `placeholder alpha: ${placeholder}`);

      // Every page render is followed at once by one redraw of that page's marks, after the given callback;
      // with no engine in the registry a render only calls the given callback.
      await page.evaluate(() => {
        const engine = globalThis.testEngine;
        const log = (globalThis.renderLog = []);
        for (const [method, label] of [
          ["renderPage", "redraw"],
          ["registerPage", "register"],
        ]) {
          const original = engine[method].bind(engine);
          engine[method] = (pageNumber, ...rest) => {
            log.push(`${label}:${pageNumber}`);
            original(pageNumber, ...rest);
          };
        }
        globalThis.testEvents.rendered = { push: (pageNumber) => log.push(`rendered:${pageNumber}`) };
      });
      const layoutLog = async () => {
        // The layout before finishes first, so none of its renders lands in the new log.
        await page.waitForFunction(
          () => document.querySelectorAll("#engineTestArea .pdf-page.is-rendered").length === 2,
        );
        await page.evaluate(() => {
          globalThis.renderLog.length = 0;
        });
        await relayout(page, 1.2);
        // Page 2 renders on its own once it comes near; wait for it too.
        await page.waitForFunction(() => globalThis.renderLog.includes("rendered:2"));
        return page.evaluate(() => globalThis.renderLog);
      };
      const wired = await layoutLog();
      for (const pageNumber of [1, 2]) {
        // Registration draws once (before the render); the render's redraw follows its callback.
        const rendered = wired.indexOf(`rendered:${pageNumber}`);
        assert.ok(wired.indexOf(`register:${pageNumber}`) < rendered, wired.join(" "));
        assert.equal(wired[rendered + 1], `redraw:${pageNumber}`, wired.join(" "));
        assert.equal(wired.filter((entry) => entry === `redraw:${pageNumber}`).length, 2, wired.join(" "));
      }
      const fresh = await pixelAt(page, "annotation-canvas", 0.15, 0.2);
      assert.equal(fresh[3], 255, "the box shows the blurred page after the render");

      await page.evaluate(() => {
        globalThis.savedEngine = globalThis.BriselBlurExtension.annotations;
        globalThis.BriselBlurExtension.annotations = null;
      });
      const lonely = await layoutLog();
      await page.evaluate(() => {
        globalThis.BriselBlurExtension.annotations = globalThis.savedEngine;
      });
      assert.deepEqual(
        lonely.filter((entry) => entry.startsWith("redraw")).map((entry) => entry.replace("redraw", "register")),
        lonely.filter((entry) => entry.startsWith("register")),
        `only the registrations draw: ${lonely.join(" ")}`,
      );

      // A box narrower than 1 CSS px is not drawn, and is drawn at a zoom that makes it wider.
      const thin = blurBox("thin", point(0.5, 0.3), point(0.5019, 0.5));
      await resetDocument(page, { 1: [thin] });
      const probe = { x: 0.499, y: 0.35, width: 0.005, height: 0.1 };
      assert.equal(stats(await readPixels(page, "annotation-canvas", probe)).spread, 0, "0.9 px wide: nothing drawn");
      assert.equal(
        (await readPixels(page, "annotation-canvas", probe)).data.some((v, i) => i % 4 === 3 && v > 0),
        false,
      );
      await relayout(page, 3);
      assert.equal(
        (await readPixels(page, "annotation-canvas", probe)).data.some((v, i) => i % 4 === 3 && v > 0),
        true,
        "2.3 px wide at zoom 3: drawn",
      );
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "a box is blurred once per zoom and page render; strokes and commits redraw only what they must",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite, { deviceScaleFactor: 2 });
    try {
      await page.waitForFunction(() => document.querySelectorAll("#engineTestArea .pdf-page.is-rendered").length === 2);
      const pen = penRecord({
        id: "p2",
        color: "#d92d20",
        thicknessRatio: 0.004,
        points: [point(0.1, 0.5), point(0.9, 0.5)],
      });
      await resetDocument(page, { 1: [blurBox("veil", point(0, 0), point(1, 1))], 2: [pen] });
      // Each blur computation reads the page image once; the pages redrawn are logged.
      await page.evaluate(() => {
        const counts = (globalThis.blurWork = { reads: 0, redrawn: [] });
        const read = CanvasRenderingContext2D.prototype.getImageData;
        CanvasRenderingContext2D.prototype.getImageData = function (...args) {
          counts.reads++;
          return read.apply(this, args);
        };
        const engine = globalThis.testEngine;
        const renderPage = engine.renderPage.bind(engine);
        engine.renderPage = (pageNumber) => {
          counts.redrawn.push(pageNumber);
          renderPage(pageNumber);
        };
        const renderDrawing = engine.renderDrawing.bind(engine);
        engine.renderDrawing = (pageNumber) => {
          counts.redrawn.push(`move:${pageNumber}`);
          renderDrawing(pageNumber);
        };
      });
      const takeWork = () =>
        page.evaluate(() => {
          const { reads, redrawn } = globalThis.blurWork;
          globalThis.blurWork.reads = 0;
          globalThis.blurWork.redrawn = [];
          return { reads, redrawn };
        });
      const veiled = { x: 0.3, y: 0.3, width: 0.3, height: 0.05 };
      const blurredBefore = stats(await readPixels(page, "annotation-canvas", veiled));
      await takeWork();

      await setTool(page, "pen");
      await drag(page, [point(0.2, 0.6), point(0.8, 0.7)], { release: false, steps: 12 });
      const moves = await takeWork();
      assert.equal(moves.reads, 0, "no blur computed while the pen moves");
      // Neither the press nor a move draws the page whole: each redraws only around the stroke.
      assert.ok(
        moves.redrawn.length >= 12 && moves.redrawn.every((entry) => entry === "move:1"),
        `moves redraw around the stroke: ${moves.redrawn}`,
      );
      await page.mouse.up();
      assert.deepEqual(
        await takeWork(),
        { reads: 0, redrawn: [] },
        "the commit redraws around the stroke only, with the blur patch kept",
      );

      // A move redraws only the region of the mark in progress; what shows is what a whole redraw shows,
      // also where an arrow's earlier preview (head included) lay before it swung back.
      const sameAsWholeRedraw = async (label) => {
        const differing = await page.evaluate(() => {
          const canvas = document.querySelector('#engineTestArea .pdf-page[data-page-number="1"] .annotation-canvas');
          const read = () => canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
          const partial = read();
          globalThis.testEngine.renderPage(1);
          const whole = read();
          // Under a clip the canvas may smooth a path's edge a few levels differently; a leftover preview or
          // a missing mark differs by far more.
          let count = 0;
          for (let i = 0; i < whole.length; i++) {
            count += Math.abs(whole[i] - partial[i]) > 32 ? 1 : 0;
          }
          return count;
        });
        assert.equal(differing, 0, `${label}: ${differing} channel values differ from a whole redraw`);
      };
      await setTool(page, "arrow");
      await drag(page, [point(0.2, 0.2), point(0.85, 0.8), point(0.3, 0.55)], { release: false, steps: 6 });
      await sameAsWholeRedraw("arrow swung back");
      await page.mouse.up();
      await setTool(page, "pen");
      await drag(page, [point(0.1, 0.3), point(0.9, 0.35), point(0.5, 0.9)], { release: false, steps: 6 });
      await sameAsWholeRedraw("pen over the blur box and the arrow");
      await page.mouse.up();
      await page.evaluate(() => {
        globalThis.testEngine.undo();
        globalThis.testEngine.undo();
      });
      await takeWork();
      await page.evaluate(() => globalThis.testEngine.undo());
      assert.deepEqual(await takeWork(), { reads: 0, redrawn: [] }, "so does the undo");
      await sameAsWholeRedraw("undone over the blur box");
      await takeWork();
      await page.evaluate(() => globalThis.testEngine.redo());
      assert.deepEqual(await takeWork(), { reads: 0, redrawn: [] }, "and the redo");
      await sameAsWholeRedraw("done again over the blur box");
      // Still the same blurred picture, drawn from the kept patch.
      const blurredAfter = stats(await readPixels(page, "annotation-canvas", veiled));
      assert.ok(Math.abs(blurredAfter.mean - blurredBefore.mean) < 1, `${blurredAfter.mean} vs ${blurredBefore.mean}`);
      await takeWork();

      // A new zoom renders the page anew: the box is blurred again once, from the new image.
      await relayout(page, 1.5);
      await page.evaluate(() => globalThis.testEngine.renderPage(1));
      const zoomed = await takeWork();
      assert.ok(zoomed.reads >= 1, "blurred again after the render");
      await page.evaluate(() => {
        globalThis.testEngine.renderPage(1);
        globalThis.testEngine.renderPage(1);
      });
      assert.equal((await takeWork()).reads, 0, "and kept for the redraws after it");
      const rezoomed = stats(await readPixels(page, "annotation-canvas", veiled));
      assert.ok(
        rezoomed.spread < 60 && rezoomed.minAlpha === 255,
        `blurred at the new zoom: ${JSON.stringify(rezoomed)}`,
      );
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "the blur registry: one engine for both extensions, the live viewer, the box function, kept if present",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite, {
      beforeLoad: "globalThis.BriselBlurExtension = { annotations: null, viewer: null, placedBefore: true };",
    });
    try {
      const facts = await page.evaluate(() => {
        const registry = globalThis.BriselBlurExtension;
        // Subclass, its base, the base engine: three classes before Function.prototype. The extensions
        // register their mark types instead of drawing for themselves: only the base engine draws.
        const levels = [];
        for (let type = globalThis.AnnotationManager; type !== Function.prototype; type = Object.getPrototypeOf(type)) {
          levels.push(Object.hasOwn(type.prototype, "drawAnnotation"));
        }
        return {
          placedBefore: registry.placedBefore,
          sameEngine: registry.annotations === globalThis.testEngine,
          sameInBoth: globalThis.BriselHighlightExtension.annotations === registry.annotations,
          viewer: registry.viewer === globalThis.testViewer,
          viewerClass:
            globalThis.testViewer instanceof globalThis.PdfViewer && typeof globalThis.testViewer.renderPageForExport,
          levels,
          blurIntensity: globalThis.testEngine.getSettings().blurIntensity,
          box: registry.rectFromAnnotation({ start: { x: 0.5, y: 0.5 }, end: { x: 0.25, y: 0.25 } }, 400, 800),
        };
      });
      assert.deepEqual(facts, {
        placedBefore: true,
        sameEngine: true,
        sameInBoth: true,
        viewer: true,
        viewerClass: "function",
        levels: [false, false, true],
        blurIntensity: 14,
        box: { left: 0.25, top: 0.25, width: 0.25, height: 0.25, x: 100, y: 200, pixelWidth: 100, pixelHeight: 200 },
      });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);

test(
  "with tool select, the text under a blur box can still be selected and copied",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const { context, page, errors } = await openEngine(suite);
    try {
      // The fixture's line of text stands near the top of the page, over the white band.
      await resetDocument(page, { 1: [blurBox("over-text", point(0, 0), point(0.7, 0.09))] });
      await setTool(page, "select");
      await page.waitForFunction(() =>
        document.querySelector('#engineTestArea .pdf-page[data-page-number="1"] .textLayer span'),
      );
      assert.equal((await pixelAt(page, "annotation-canvas", 0.3, 0.045))[3], 255, "the box covers the text on screen");
      const from = await clientPoint(page, 0.02, 0.045);
      const to = await clientPoint(page, 0.65, 0.045);
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 10 });
      await page.mouse.up();
      const selected = await page.evaluate(() => globalThis.getSelection().toString());
      assert.match(selected, /Texto sob o borr/);
      assert.deepEqual(await pageRecords(page), [
        blurRecord({ id: "over-text", start: point(0, 0), end: point(0.7, 0.09) }),
      ]);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  },
);
