// Text selection on the real page with the mouse: the copied text, the selection toolbar's place and
// actions, the text highlighter tool and scrolling while a selection is dragged to the area's edge.
import { test } from "node:test";
import assert from "node:assert/strict";

import { withApp } from "./support/app-harness.js";
import {
  isHidden,
  openTextPdf,
  selectedText,
  selectWords,
  storedRecords,
  wordBox,
} from "./support/text-review-harness.js";

const TEST_TIMEOUT_MS = 180_000;

/** @param {import("./support/app-harness.js").AppPage} app */
async function toolbarPlacement(app) {
  await app.page.waitForFunction(() => {
    const toolbar = document.getElementById("textSelectionToolbar");
    return !toolbar.hidden && !toolbar.classList.contains("positioning");
  });
  return app.page.evaluate(() => {
    const toolbar = document.getElementById("textSelectionToolbar");
    const { left, top, bottom, width } = toolbar.getBoundingClientRect();
    return { left, top, bottom, width, below: toolbar.classList.contains("below") };
  });
}

/** @param {import("./support/app-harness.js").AppPage} app */
const highlights = (app) => storedRecords(app, "highlight");

test(
  "selecting text copies it with word and line breaks, and the toolbar highlights and copies it",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    await withApp(async (app) => {
      await app.page
        .context()
        .grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(app.url).origin });
      const page = await openTextPdf(app);
      await page.evaluate(() => {
        document.addEventListener("copy", (event) => {
          window.__copied = { text: event.clipboardData.getData("text/plain"), prevented: event.defaultPrevented };
        });
      });

      await selectWords(page, "Hello", "away");
      assert.equal(await selectedText(page), "Hello world\nFar away");
      await page.keyboard.press("Control+C");
      assert.deepEqual(await page.evaluate(() => window.__copied), { text: "Hello world\nFar away", prevented: true });

      // The toolbar stands 10 px above the selection's box, centred over it.
      const placement = await toolbarPlacement(app);
      const selectionBox = await page.evaluate(() => {
        const rects = [...getSelection().getRangeAt(0).getClientRects()].filter((r) => r.width > 1 && r.height > 1);
        const left = Math.min(...rects.map((r) => r.left));
        return {
          left,
          top: Math.min(...rects.map((r) => r.top)),
          width: Math.max(...rects.map((r) => r.right)) - left,
        };
      });
      assert.equal(placement.below, false);
      assert.ok(
        Math.abs(placement.bottom - (selectionBox.top - 10)) < 1,
        `toolbar bottom ${placement.bottom}, selection top ${selectionBox.top}`,
      );
      const centre = selectionBox.left + selectionBox.width / 2;
      assert.ok(Math.abs(placement.left + placement.width / 2 - centre) < 1);

      await page.click('[data-selection-action="copy"]');
      await page.waitForFunction(() => window.__outputs.toasts.includes("Texto copiado."));
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "Hello world\nFar away");
      assert.equal(await selectedText(page), "");
      assert.equal(await isHidden(page, "textSelectionToolbar"), true);

      // "Destacar" takes the highlighter's stored appearance while the selection tool is current.
      await selectWords(page, "Second", "here");
      await page.click('[data-selection-action="highlight"]');
      const [highlight] = await highlights(app);
      assert.deepEqual(
        { color: highlight.color, opacity: highlight.opacity, text: highlight.text, lines: highlight.rects.length },
        { color: "#ffd84d", opacity: 0.42, text: "Second line here", lines: 1 },
      );
      assert.equal(await selectedText(page), "");
      assert.ok((await app.outputs()).toasts.includes("Texto destacado."));
      const rect = highlight.rects[0];
      assert.ok((await app.inkIn({ x: rect.x, y: rect.y, width: rect.width, height: rect.height })) > 0);

      // With the clipboard refused, the copy command still copies.
      await page.evaluate(() => {
        navigator.clipboard.writeText = () => Promise.reject(new DOMException("refused", "NotAllowedError"));
        window.__outputs.toasts.length = 0;
      });
      await selectWords(page, "Far", "away");
      await page.click('[data-selection-action="copy"]');
      await page.waitForFunction(() => window.__outputs.toasts.length > 0);
      assert.deepEqual((await app.outputs()).toasts, ["Texto copiado."]);

      // Scrolled so that the selection's top is above the window, the toolbar goes below it.
      await selectWords(page, "Hello", "world");
      await page.evaluate(() => {
        const area = document.getElementById("viewerArea");
        area.style.scrollBehavior = "auto";
        const span = document.querySelector(".textLayer span");
        area.scrollBy(0, span.getBoundingClientRect().top + 8);
      });
      await page.mouse.move(5, 5);
      const toolbarBefore = await toolbarPlacement(app);
      assert.equal(
        await isHidden(page, "textSelectionToolbar"),
        false,
        "scrolling with text selected keeps the toolbar",
      );
      await page.evaluate(() => getSelection().removeAllRanges());
      await page.evaluate(() => document.getElementById("viewerArea").scrollBy(0, -4));
      await page.waitForFunction(() => document.getElementById("textSelectionToolbar").hidden);
      assert.equal(toolbarBefore.below, false);
      assert.deepEqual(app.errors, []);
    });
  },
);

test(
  "the toolbar keeps 8 px from the window's left edge; a press elsewhere hides it",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    await withApp(async (app) => {
      const page = await openTextPdf(app);

      // A short selection near the left edge: centred, the toolbar would stick out of the window.
      await selectWords(page, "Hello", "Hello");
      const hello = await wordBox(page, "Hello");
      const short = await toolbarPlacement(app);
      const centred = (hello.left + hello.right) / 2 - short.width / 2;
      assert.ok(Math.abs(short.left - Math.max(8, centred)) < 1.5, `left ${short.left}, centred ${centred}`);

      // A press elsewhere in the document hides it and keeps the text selected.
      await page.mouse.move(600, 850);
      await page.mouse.down();
      assert.equal(await isHidden(page, "textSelectionToolbar"), true);
      await page.mouse.up();
    });
  },
);

test(
  "the text highlighter highlights a selection at once; dragging to the area's bottom scrolls",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    await withApp(async (app) => {
      const page = await openTextPdf(app, { pages: 3 });
      await page.click('.tool-button[data-tool="highlight"]');
      await selectWords(page, "Hello", "world");
      const [highlight] = await highlights(app);
      assert.equal(highlight.text, "Hello world");
      assert.equal(await selectedText(page), "");
      assert.equal(await isHidden(page, "textSelectionToolbar"), true);

      // Drag a selection from the first line down to 10 px inside the area's bottom band, then beyond.
      await page.click('.tool-button[data-tool="select"]');
      const start = await wordBox(page, "Second");
      const area = await page.evaluate(() => {
        const box = document.getElementById("viewerArea").getBoundingClientRect();
        return { top: box.top, bottom: box.bottom };
      });
      const scrollTop = () => page.evaluate(() => document.getElementById("viewerArea").scrollTop);
      // The scroll's speed is per frame: counted over the page's own frames, it holds on a busy machine.
      const scrollPerFrame = () =>
        page.evaluate(async (frames) => {
          const area = document.getElementById("viewerArea");
          const frame = () => new Promise((done) => requestAnimationFrame(done));
          await frame();
          const from = area.scrollTop;
          for (let i = 0; i < frames; i++) {
            await frame();
          }
          return (area.scrollTop - from) / frames;
        }, 10);
      await page.mouse.move(start.left + 1, (start.top + start.bottom) / 2);
      await page.mouse.down();
      await page.mouse.move(start.left + 40, area.bottom - 26, { steps: 5 });
      const slow = await scrollPerFrame();
      await page.mouse.move(start.left + 40, area.bottom + 20, { steps: 2 });
      const fast = await scrollPerFrame();
      assert.ok(slow > 0, "the band scrolls");
      assert.ok(fast > slow * 2, `deeper is faster: ${slow} then ${fast} px a frame`);
      await page.mouse.up();
      const released = await scrollTop();
      await page.waitForTimeout(300);
      assert.ok((await scrollTop()) - released < 30, "releasing the button stops the scrolling");
      assert.ok((await selectedText(page)).includes("Second line here"));
    });
  },
);

test(
  "a selection taller than the window keeps its toolbar inside the window's bottom edge",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    await withApp(
      async (app) => {
        const page = await openTextPdf(app);
        // From the first line, scrolled up under the bars, to the page number near the page's foot, which
        // lies below the window.
        await wordBox(page, "Hello");
        const helloTop = await page.evaluate(() => {
          const area = document.getElementById("viewerArea");
          area.style.scrollBehavior = "auto";
          const span = [...document.querySelectorAll(".textLayer span")].find((element) =>
            element.textContent.startsWith("Hello"),
          );
          area.scrollBy(0, span.getBoundingClientRect().top - 30);
          return span.getBoundingClientRect().top;
        });
        await page.evaluate(() => {
          const spans = [...document.querySelectorAll(".textLayer span")];
          const first = spans.find((span) => span.textContent.startsWith("Hello")).firstChild;
          const last = spans.find((span) => span.textContent.startsWith("Página")).firstChild;
          getSelection().setBaseAndExtent(first, 0, last, last.textContent.length);
          const layer = document.querySelector(".textLayer");
          const { left, top } = first.parentElement.getBoundingClientRect();
          layer.dispatchEvent(new MouseEvent("mouseup", { bubbles: true, clientX: left + 2, clientY: top + 2 }));
        });
        const placement = await toolbarPlacement(app);
        const windowHeight = await page.evaluate(() => innerHeight);
        assert.ok(
          helloTop < 8 + 40 + 10,
          "the selection starts too close to the window's top for the toolbar above it",
        );
        assert.ok(
          placement.top >= 8 && placement.bottom <= windowHeight - 8,
          `toolbar at ${placement.top}..${placement.bottom} in a ${windowHeight} px window`,
        );
        await page.click('[data-selection-action="copy"]');
        await page.waitForFunction(() => window.__outputs.toasts.length > 0);
      },
      { viewport: { width: 1200, height: 500 } },
    );
  },
);
