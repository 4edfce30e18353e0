// The text layer over pages turned by /Rotate and measured in /UserUnit: its spans lie on the glyphs
// the canvas draws, and selecting, copying, highlighting and starting a drag in the margin work there
// as on an upright page.
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { test } from "node:test";
import { PDFDocument, PDFHexString } from "pdf-lib";

import { pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";
import { textPdf } from "./support/text-review-harness.js";

const PAGES = [
  { name: "upright", rotation: 0 },
  { name: "turned 90 degrees", rotation: 90 },
  { name: "turned 180 degrees", rotation: 180 },
  { name: "turned 270 degrees", rotation: 270 },
  { name: "in units of 2 points", rotation: 0, userUnit: 2 },
];

/** Every line of the fixture but the page number, as selected and copied. */
const TEXT_LINES = "Hello world\nFar away\nSecond line here";

/**
 * The fixture with a file identifier of its own, so that each case opens as its own document.
 * @param {{ rotation: number, userUnit?: number }} options
 */
async function casePdf({ rotation, userUnit }) {
  const document = await PDFDocument.load(await textPdf({ rotation, userUnit }));
  const id = PDFHexString.of(createHash("md5").update(`text-layer ${rotation} ${userUnit}`).digest("hex"));
  document.context.trailerInfo.ID = document.context.obj([id, id]);
  return Buffer.from(await document.save());
}

/**
 * How the shown page's spans meet the glyphs drawn on its canvas: the share of all dark canvas
 * pixels that lie under some span, and for each span the overlap (intersection over union) of its
 * box with the box of the dark pixels around it.
 * @param {import("playwright-core").Page} page
 */
function spanInkOverlap(page) {
  return page.evaluate(() => {
    const shell = document.querySelector(".pdf-page.is-rendered .page-shell");
    const canvas = shell.querySelector(".pdf-canvas");
    const shellBox = shell.getBoundingClientRect();
    const sx = canvas.width / shellBox.width;
    const sy = canvas.height / shellBox.height;
    const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    const dark = (x, y) => data[(y * canvas.width + x) * 4 + 1] < 128;
    const boxes = [...shell.querySelectorAll(".textLayer span:not(.markedContent)")]
      .filter((span) => span.textContent.trim())
      .map((span) => {
        const box = span.getBoundingClientRect();
        return {
          text: span.textContent.trim(),
          left: (box.left - shellBox.left) * sx,
          top: (box.top - shellBox.top) * sy,
          right: (box.right - shellBox.left) * sx,
          bottom: (box.bottom - shellBox.top) * sy,
        };
      });
    let ink = 0;
    let covered = 0;
    for (let y = 0; y < canvas.height; y++) {
      for (let x = 0; x < canvas.width; x++) {
        if (dark(x, y)) {
          ink++;
          covered += boxes.some((b) => x >= b.left && x < b.right && y >= b.top && y < b.bottom) ? 1 : 0;
        }
      }
    }
    const area = (b) => Math.max(0, b.right - b.left) * Math.max(0, b.bottom - b.top);
    const overlaps = boxes.map((box) => {
      // The ink near the span: its box grown by half its thickness on every side.
      const grow = Math.min(box.right - box.left, box.bottom - box.top) / 2;
      const inkBox = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
      for (let y = Math.max(0, Math.floor(box.top - grow)); y < Math.min(canvas.height, box.bottom + grow); y++) {
        for (let x = Math.max(0, Math.floor(box.left - grow)); x < Math.min(canvas.width, box.right + grow); x++) {
          if (dark(x, y)) {
            inkBox.left = Math.min(inkBox.left, x);
            inkBox.top = Math.min(inkBox.top, y);
            inkBox.right = Math.max(inkBox.right, x + 1);
            inkBox.bottom = Math.max(inkBox.bottom, y + 1);
          }
        }
      }
      const common = {
        left: Math.max(box.left, inkBox.left),
        top: Math.max(box.top, inkBox.top),
        right: Math.min(box.right, inkBox.right),
        bottom: Math.min(box.bottom, inkBox.bottom),
      };
      const shared = area(common);
      return { text: box.text, overlap: shared / (area(box) + area(inkBox) - shared || 1) };
    });
    return { coverage: ink ? covered / ink : 0, overlaps };
  });
}

/**
 * Scrolls the shown page so that the span holding `word` is in the middle of the view, and waits until
 * it stays there: on a busy machine the open's own scroll to its page can still come after the page
 * shows, and would move every point taken before it.
 * @param {import("playwright-core").Page} page
 * @param {string} word
 */
async function centreWord(page, word) {
  /** Where the word's span lies, after scrolling it to the middle when `scroll` is set. */
  const spanCorner = (scroll) =>
    page.evaluate(
      ({ word, scroll }) => {
        const span = [...document.querySelectorAll(".pdf-page.is-rendered .textLayer span")].find((element) =>
          element.firstChild?.textContent?.includes(word),
        );
        if (scroll) {
          span.scrollIntoView({ block: "center", inline: "center", behavior: "instant" });
        }
        const { left, top } = span.getBoundingClientRect();
        return `${left},${top}`;
      },
      { word, scroll },
    );
  let placed = await spanCorner(true);
  for (let attempt = 0; attempt < 20; attempt++) {
    await page.waitForTimeout(250);
    if ((await spanCorner(false)) === placed) {
      return;
    }
    placed = await spanCorner(true);
  }
  throw new Error(`the view kept moving away from "${word}"`);
}

/**
 * Client points along a word of the shown page, in its reading direction, whichever way the page is
 * turned: `at(t)` is the point t characters after the middle of the word's first character (negative
 * before it), `end(t)` t characters after the middle of its last one.
 * @param {import("playwright-core").Page} page
 * @param {string} word
 */
async function wordLine(page, word) {
  const centres = await page.evaluate((word) => {
    const span = [...document.querySelectorAll(".pdf-page.is-rendered .textLayer span")].find((element) =>
      element.firstChild?.textContent?.includes(word),
    );
    const text = span.firstChild;
    const start = text.textContent.indexOf(word);
    const centre = (index) => {
      const range = document.createRange();
      range.setStart(text, index);
      range.setEnd(text, index + 1);
      const box = range.getBoundingClientRect();
      return { x: (box.left + box.right) / 2, y: (box.top + box.bottom) / 2 };
    };
    return [centre(start), centre(start + 1), centre(start + word.length - 2), centre(start + word.length - 1)];
  }, word);
  const [first, second, beforeLast, last] = centres;
  const along = (from, to, t) => ({ x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t });
  return { at: (t) => along(first, second, t), end: (t) => along(beforeLast, last, 1 + t) };
}

/**
 * Drags the mouse between two client points.
 * @param {import("playwright-core").Page} page
 */
async function dragBetween(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();
}

/**
 * The share of the shown page's dark canvas pixels above the page number line that lie within the
 * given page-normalised rectangles, and the least share of dark pixels inside any one rectangle.
 * @param {import("playwright-core").Page} page
 * @param {Array<{ x: number, y: number, width: number, height: number }>} rects
 */
function inkUnderRects(page, rects) {
  return page.evaluate((rects) => {
    const canvas = document.querySelector(".pdf-page.is-rendered .pdf-canvas");
    const { width, height } = canvas;
    const { data } = canvas.getContext("2d").getImageData(0, 0, width, height);
    const boxes = rects.map((r) => ({
      left: r.x * width,
      top: r.y * height,
      right: (r.x + r.width) * width,
      bottom: (r.y + r.height) * height,
    }));
    const inside = (box, x, y) => x >= box.left && x < box.right && y >= box.top && y < box.bottom;
    // The highlighted lines lie within the grown bounds of the rectangles; the page number line elsewhere.
    const grow = Math.max(width, height) * 0.05;
    const near = {
      left: Math.min(...boxes.map((b) => b.left)) - grow,
      top: Math.min(...boxes.map((b) => b.top)) - grow,
      right: Math.max(...boxes.map((b) => b.right)) + grow,
      bottom: Math.max(...boxes.map((b) => b.bottom)) + grow,
    };
    let ink = 0;
    let covered = 0;
    const inkPerBox = boxes.map(() => 0);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        if (data[(y * width + x) * 4 + 1] >= 128 || !inside(near, x, y)) {
          continue;
        }
        ink++;
        const hits = boxes.map((box) => inside(box, x, y));
        covered += hits.some(Boolean) ? 1 : 0;
        hits.forEach((hit, index) => (inkPerBox[index] += hit ? 1 : 0));
      }
    }
    const density = boxes.map(
      (box, index) => inkPerBox[index] / Math.max(1, (box.right - box.left) * (box.bottom - box.top)),
    );
    return { coverage: ink ? covered / ink : 0, leastDensity: Math.min(...density) };
  }, rects);
}

test("text on turned and user-unit pages lies on its glyphs and selects, copies and highlights", async (t) => {
  // Each page in a page of its own, so that nothing one case leaves behind reaches the next.
  for (const { name, rotation, userUnit } of PAGES) {
    await t.test(name, TEST_TIMEOUT, () =>
      withApp(async (app) => {
        const { page } = app;
        await page.evaluate(() => {
          document.addEventListener("copy", (event) => {
            window.__copied = event.clipboardData.getData("text/plain");
          });
        });
        await app.chooseFiles([
          pdfFile(`texto-${rotation}-${userUnit ?? 1}.pdf`, await casePdf({ rotation, userUnit })),
        ]);
        await page.waitForSelector(".pdf-page.is-rendered .textLayer span");

        const { coverage, overlaps } = await spanInkOverlap(page);
        assert.ok(coverage > 0.9, `share of the glyphs' ink under spans: ${coverage.toFixed(2)}`);
        for (const { text, overlap } of overlaps) {
          assert.ok(overlap > 0.5, `"${text}": its span and its ink overlap by ${overlap.toFixed(2)}`);
        }

        // Select from the first word to the last of the lines, then copy.
        // The middle line in the middle of the view: the whole text shows, and no later step scrolls.
        await centreWord(page, "Far");
        const hello = await wordLine(page, "Hello");
        const here = await wordLine(page, "here");
        await dragBetween(page, hello.at(-0.4), here.end(0.4));
        assert.equal(await page.evaluate(() => getSelection().toString()), TEXT_LINES);
        await page.evaluate(() => (window.__copied = null));
        await page.keyboard.press("Control+C");
        assert.equal(await page.evaluate(() => window.__copied), TEXT_LINES);

        // "Destacar" marks the selected lines where their glyphs are drawn.
        await page.waitForFunction(() => {
          const toolbar = document.getElementById("textSelectionToolbar");
          return !toolbar.hidden && !toolbar.classList.contains("positioning");
        });
        const highlights = async () =>
          Object.values(await app.drafts())
            .flatMap((pages) => pages["1"] ?? [])
            .filter((record) => record.type === "highlight");
        const earlier = new Set((await highlights()).map((record) => record.id));
        const toolbar = await page.evaluate(() => {
          const { left, top, right, bottom } = document.getElementById("textSelectionToolbar").getBoundingClientRect();
          return { left, top, right, bottom, width: innerWidth, height: innerHeight };
        });
        assert.ok(
          toolbar.top >= 8 &&
            toolbar.bottom <= toolbar.height - 8 &&
            toolbar.left >= 8 &&
            toolbar.right <= toolbar.width - 8,
          `the toolbar lies inside the window: ${JSON.stringify(toolbar)}`,
        );
        await page.click('[data-selection-action="highlight"]');
        const highlight = (await highlights()).find((record) => !earlier.has(record.id));
        assert.equal(highlight?.text, TEXT_LINES);
        const { coverage: marked, leastDensity } = await inkUnderRects(page, highlight.rects);
        assert.ok(marked > 0.9, `share of the selected glyphs' ink under the highlight: ${marked.toFixed(2)}`);
        assert.ok(leastDensity > 0.05, `every highlighted line holds ink: ${leastDensity.toFixed(3)}`);
        for (const rect of highlight.rects) {
          assert.ok((await app.inkIn(rect)) > 0, "the highlight is drawn over its line");
        }

        // A drag that starts in the margin before a line selects from the line's first letter.
        const second = await wordLine(page, "Second");
        await dragBetween(page, second.at(-2.5), here.end(0.4));
        assert.equal(await page.evaluate(() => getSelection().toString()), "Second line here");
        await page.keyboard.press("Escape");
        assert.deepEqual(app.errors, []);
      }),
    );
  }
});
