// The tool strip as a person uses it with the mouse: an open menu is never covered by its button's
// tooltip, every menu chip is legible, and the tool buttons stay where they are whatever the tool shows.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { TOOL_DEFINITIONS, TOOL_GROUPS } from "../../web/src/chrome/tool-definitions.js";
import { labelledPdf, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";
import { elementPixels } from "./support/element-pixels.js";

/** The menu buttons, each opened by a second click (the first makes its tool current). */
const MENU_BUTTONS = [
  { button: "#penToolButton", menu: "#penToolMenu" },
  { button: "#lineToolButton", menu: "#lineToolMenu" },
  { button: "#shapeToolButton", menu: "#shapeToolMenu" },
  { button: '.tool-button[data-tool="highlight"]', menu: "#highlightToolMenu" },
  { button: "#blurToolButton", menu: "#blurToolMenu" },
];

/** Least contrast of a chip's figure against the chip (the large-text and graphics level). */
const LEAST_CONTRAST = 3;

/**
 * The highest contrast between a chip's background (its middle-left edge) and any pixel of its figure.
 * @param {import("playwright-core").Page} page
 * @param {import("playwright-core").Locator} chip
 */
async function chipContrast(page, chip) {
  const { width, height, data } = await elementPixels(page, chip);
  const luminance = (offset) => {
    const linear = [0, 1, 2].map((channel) => {
      const value = data[offset + channel] / 255;
      return value <= 0.04045 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
  };
  const background = luminance((Math.floor(height / 2) * width + 1) * 4);
  let best = 1;
  for (let offset = 0; offset < data.length; offset += 4) {
    const [lighter, darker] = [luminance(offset), background].sort((a, b) => b - a);
    best = Math.max(best, (lighter + 0.05) / (darker + 0.05));
  }
  return best;
}

/** @param {import("playwright-core").Page} page */
function afterTwoFrames(page) {
  return page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/**
 * @param {import("playwright-core").Page} page
 * @returns {Promise<number[]>} centres of the tool buttons, once the strip has settled its form
 */
async function toolButtonCentres(page) {
  await afterTwoFrames(page);
  return page.evaluate(() =>
    [...document.querySelectorAll(".tool-button")].map((button) => {
      const box = button.getBoundingClientRect();
      return Math.round((box.left + box.width / 2) * 10) / 10;
    }),
  );
}

describe("tool strip", () => {
  test("an open menu hides its button's tooltip, and the title comes back when it closes", TEST_TIMEOUT, async (t) => {
    await withApp(async ({ page, errors }) => {
      for (const { button, menu } of MENU_BUTTONS) {
        await t.test(menu, async () => {
          await page.click(button);
          const title = await page.getAttribute(button, "title");
          assert.ok(title, "the button has a title");
          await page.click(button);
          assert.equal(await page.isVisible(menu), true, "the menu opened");
          assert.equal(await page.getAttribute(button, "title"), null, "no tooltip over the menu");
          await page.keyboard.press("Escape");
          assert.equal(await page.isVisible(menu), false);
          assert.equal(await page.getAttribute(button, "title"), title, "the title back");
        });
      }
      // A choice in the menu shows another tool on the button: its title names that tool.
      await page.click("#lineToolButton");
      await page.click("#lineToolButton");
      await page.click('[data-tool-option="arrow"]');
      assert.equal(
        await page.getAttribute("#lineToolButton", "title"),
        "Seta. Clique novamente para ver outras opções.",
      );
      assert.deepEqual(errors, []);
    });
  });

  test("every menu chip stands out from its background", TEST_TIMEOUT, async (t) => {
    await withApp(async ({ page, errors }) => {
      for (const { button, menu } of MENU_BUTTONS.filter(({ menu }) => menu !== "#blurToolMenu")) {
        await page.click(button);
        await page.click(button);
        const chips = page.locator(`${menu} .menu-option-icon`);
        for (let index = 0; index < (await chips.count()); index++) {
          const glyph = await chips.nth(index).textContent();
          await t.test(`${menu} ${glyph}`, async () => {
            const contrast = await chipContrast(page, chips.nth(index));
            assert.ok(contrast >= LEAST_CONTRAST, `contrast ${contrast.toFixed(2)}`);
          });
        }
        await page.keyboard.press("Escape");
      }
      assert.deepEqual(errors, []);
    });
  });

  test("the tool buttons stay in place whichever tool's controls show", TEST_TIMEOUT, async (t) => {
    await withApp(async (app) => {
      const { page } = app;
      await app.chooseFiles([pdfFile("faixa.pdf", await labelledPdf("faixa"))]);
      const centres = await toolButtonCentres(page);
      // Every set of appearance controls, each group showing its start variant (another variant shows
      // another label on its button, which may take another width).
      const startVariants = new Set(TOOL_GROUPS.map((group) => group.startVariant));
      const tools = Object.entries(TOOL_DEFINITIONS)
        .filter(([tool, definition]) => !definition.group || startVariants.has(tool))
        .map(([tool]) => tool);
      for (const tool of tools) {
        await t.test(`with ${tool} current`, async () => {
          await page.evaluate((tool) => BriselApp.selectTool(tool), tool);
          assert.deepEqual(await toolButtonCentres(page), centres);
        });
      }
      // Two clicks on one spot: the first makes the pen current, the second opens its menu.
      await page.evaluate(() => BriselApp.selectTool("select"));
      const box = await page.locator("#penToolButton").boundingBox();
      const spot = [box.x + box.width / 2, box.y + box.height / 2];
      await page.mouse.click(...spot);
      await afterTwoFrames(page);
      await page.mouse.click(...spot);
      assert.equal(await page.isVisible("#penToolMenu"), true);
      assert.deepEqual(app.errors, []);
    });
  });
});
