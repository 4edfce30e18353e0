// The page's icons on a machine whose fonts lack some of their glyphs (Debian's default DejaVu has no
// U+3030): every icon glyph is either in the fonts or drawn by the style sheet, and a drawn one paints a
// figure in the text's colour, neither nothing nor a solid box.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { withApp } from "./support/app-harness.js";
import { elementPixels } from "./support/element-pixels.js";

const TEST_TIMEOUT = { timeout: 180_000 };

/** In the page: the icon elements, whether the fonts draw each glyph, and whether the sheet draws it. */
function iconFacts() {
  /** Pixels of `text` in `font`; a glyph no font has draws as the same box as a code point none has. */
  const pixels = (text, font) => {
    const canvas = document.createElement("canvas");
    canvas.width = 48;
    canvas.height = 48;
    const context = canvas.getContext("2d");
    context.font = font;
    context.fillText(text, 8, 36);
    return context.getImageData(0, 0, 48, 48).data.join();
  };
  return [...document.querySelectorAll(".tool-icon, .menu-option-icon")]
    .filter((element) => element.textContent.trim() !== "")
    .map((element) => {
      const style = getComputedStyle(element);
      const font = `${style.fontWeight} 24px ${style.fontFamily}`;
      const glyph = element.textContent.trim();
      // The picture is drawn on the element's first layer, so that a chip keeps its own background.
      const layer = getComputedStyle(element, "::before");
      const mask = layer.maskImage || layer.webkitMaskImage || "none";
      return {
        glyph,
        inFonts: pixels(glyph, font) !== pixels("\u{10FFFD}", font),
        drawn: mask.startsWith("url(") && style.webkitTextFillColor === "rgba(0, 0, 0, 0)",
      };
    });
}

/**
 * Share of the pixels of an element's box that differ from its corner (the background).
 * @param {import("playwright-core").Page} page
 * @param {string} selector
 */
async function paintedShare(page, selector) {
  const { data } = await elementPixels(page, page.locator(selector));
  let painted = 0;
  for (let i = 0; i < data.length; i += 4) {
    const difference = Math.abs(data[i] - data[0]) + Math.abs(data[i + 1] - data[1]) + Math.abs(data[i + 2] - data[2]);
    painted += difference > 60 ? 1 : 0;
  }
  return painted / (data.length / 4);
}

describe("page icons", () => {
  test(
    "every icon glyph that the fonts lack is drawn by the sheet, on every button and menu that shows it",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        const { page } = app;
        // The highlighter's free mode, chosen in its menu, puts its glyph on the highlighter button.
        const highlightButton = '.tool-button[data-tool="highlight"]';
        await page.click(highlightButton);
        await page.click(highlightButton);
        await page.click('[data-highlight-tool="highlighterFree"]');
        const facts = await page.evaluate(iconFacts);
        assert.ok(
          facts.some(({ glyph }) => glyph === "\u3030"),
          "the wave is shown somewhere",
        );
        const undrawn = facts.filter(({ inFonts, drawn }) => !inFonts && !drawn).map(({ glyph }) => glyph);
        assert.deepEqual(undrawn, [], "glyphs the fonts lack and nothing draws");
        const misdrawn = facts.filter(({ glyph, drawn }) => drawn && glyph !== "\u3030").map(({ glyph }) => glyph);
        assert.deepEqual(misdrawn, [], "a glyph that changed keeps no drawing of the one before");

        // Drawn, the wave covers part of its box: not nothing (an empty box), not all of it (a failed mask).
        for (const selector of [`${highlightButton} .tool-icon`, "#penToolButton .tool-icon"]) {
          const share = await paintedShare(page, selector);
          assert.ok(share > 0.04 && share < 0.6, `${selector}: ${share}`);
        }

        // Another pen drops the drawing; the smooth pen brings it back.
        await page.evaluate(() => BriselApp.selectTool("pen"));
        assert.deepEqual(
          await page.evaluate(() => [...document.querySelector("#penToolButton .tool-icon").classList]),
          ["tool-icon"],
        );
        await page.evaluate(() => BriselApp.selectTool("penSmooth"));
        assert.ok(
          await page.evaluate(() =>
            document.querySelector("#penToolButton .tool-icon").classList.contains("wave-icon"),
          ),
        );
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test("the comment dialog's heading shows a drawn icon", TEST_TIMEOUT, async () => {
    await withApp(async ({ page }) => {
      await page.evaluate(() => document.getElementById("commentDialog").showModal());
      const share = await paintedShare(page, ".comment-dialog-icon svg");
      assert.ok(share > 0.1 && share < 0.8, `painted share ${share}`);
    });
  });
});
