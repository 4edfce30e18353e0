// The tool menus on the real page: each menu button opens its menu on a second click, a variant picked
// in it becomes current, and menus close on Escape, outside clicks, scrolling and resizing. The blur
// and highlighter buttons bring their own menus and their keys "b" and "h".
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";

import { labelledPdf, pdfFile, withApp } from "./support/app-harness.js";

const TIMEOUT = { timeout: 300_000 };

/** @param {import("playwright-core").Page} page */
function menuState(page) {
  return page.evaluate(() => {
    const open = [...document.querySelectorAll(".tool-menu")].filter((menu) => !menu.hidden).map((menu) => menu.id);
    const expanded = [...document.querySelectorAll(".tool-button[aria-expanded='true']")].map((button) => button.id);
    return {
      open,
      expanded,
      tool: BriselHighlightExtension.annotations.getTool(),
      focused: document.activeElement?.id || document.activeElement?.dataset?.tool || document.activeElement?.tagName,
      status: document.getElementById("statusText").textContent,
    };
  });
}

/** @param {import("playwright-core").Page} page @param {string} menuId */
function menuBox(page, menuId) {
  return page.evaluate((id) => {
    const menu = document.getElementById(id).getBoundingClientRect();
    const button = document.querySelector(`[aria-haspopup][aria-expanded="true"]`).getBoundingClientRect();
    return { left: menu.left, top: menu.top, buttonLeft: button.left, buttonBottom: button.bottom };
  }, menuId);
}

/**
 * Puts the keyboard focus on an element, or on the page itself for "body".
 * @param {import("playwright-core").Page} page
 * @param {string} selector
 */
async function focusOn(page, selector) {
  if (selector === "body") {
    await page.evaluate(() => document.activeElement?.blur());
  } else {
    await page.focus(selector);
  }
}

/**
 * From the pen, presses each key with the focus on its element and checks the tool then selected; each
 * key is a subtest of `t`.
 * @param {import("node:test").TestContext} t
 * @param {import("playwright-core").Page} page
 * @param {[key: string, focus: string, tool: string][]} keys
 */
async function checkToolKeys(t, page, keys) {
  for (const [key, focus, expected] of keys) {
    await t.test(`${key} on ${focus}`, async () => {
      await page.evaluate(() => BriselApp.selectTool("pen"));
      await focusOn(page, focus);
      await page.keyboard.press(key);
      assert.equal((await menuState(page)).tool, expected);
    });
  }
}

describe("tool menus", { timeout: 900_000 }, () => {
  let pdf;

  before(async () => {
    pdf = await labelledPdf("menus", { pages: 3, size: [600, 800] });
  });

  test(
    "group menus open on a second click, pick a variant, and close on Escape, outside clicks, scroll and resize",
    TIMEOUT,
    async (t) => {
      await withApp(async (app) => {
        const { page } = app;
        await app.chooseFiles([pdfFile("menus.pdf", pdf)]);

        await page.click("#penToolButton");
        assert.deepEqual((await menuState(page)).open, [], "the first click makes the variant current only");
        assert.equal((await menuState(page)).tool, "penSmooth");
        await page.click("#penToolButton");
        let state = await menuState(page);
        assert.deepEqual([state.open, state.expanded], [["penToolMenu"], ["penToolButton"]]);
        const box = await menuBox(page, "penToolMenu");
        assert.equal(Math.round(box.left), Math.round(box.buttonLeft), "aligned with its button");
        assert.equal(Math.round(box.top - box.buttonBottom), 7, "hangs 7 px below its button");

        // A slider inside the menu keeps it open.
        await page.click("#smoothingInput");
        assert.deepEqual((await menuState(page)).open, ["penToolMenu"]);

        await page.click('[data-tool-option="pen"]');
        state = await menuState(page);
        assert.deepEqual([state.open, state.tool], [[], "pen"]);
        assert.equal(await page.textContent('#penToolButton [data-role="tool-label"]'), "Lápis");

        // Opening the line menu closes the open pen menu.
        await page.click("#penToolButton");
        await page.click("#lineToolButton");
        await page.click("#lineToolButton");
        state = await menuState(page);
        assert.deepEqual([state.open, state.tool], [["lineToolMenu"], "line"]);
        await page.click('[data-tool-option="arrow"]');
        assert.equal((await menuState(page)).tool, "arrow");

        // Escape closes the menu, gives its button the focus and keeps the tool.
        await page.click("#shapeToolButton");
        await page.click("#shapeToolButton");
        await page.keyboard.press("Escape");
        state = await menuState(page);
        assert.deepEqual(
          [state.open, state.expanded, state.focused, state.tool],
          [[], [], "shapeToolButton", "rectangle"],
        );

        const closers = {
          "a click on empty space": () => page.mouse.click(5, 880),
          "scrolling the document": () => page.evaluate(() => document.getElementById("viewerArea").scrollBy(0, 200)),
          "scrolling the tool strip": () =>
            page.evaluate(() => {
              const strip = document.getElementById("toolstrip");
              strip.dispatchEvent(new Event("scroll"));
            }),
          "resizing the window": () => page.setViewportSize({ width: 1100, height: 880 }),
        };
        for (const [name, close] of Object.entries(closers)) {
          await t.test(`closed by ${name}`, async () => {
            await page.click("#shapeToolButton");
            assert.deepEqual((await menuState(page)).open, ["shapeToolMenu"], "open before");
            await close();
            await page
              .waitForFunction(() => document.getElementById("shapeToolMenu").hidden, null, { timeout: 5_000 })
              .catch(() => {});
            assert.deepEqual((await menuState(page)).open, []);
          });
        }
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test("a menu near the window's right edge is pushed inside it", TIMEOUT, async () => {
    await withApp(async ({ page, errors }) => {
      const box = await page.evaluate(() => {
        const button = document.getElementById("shapeToolButton");
        const menu = document.getElementById("shapeToolMenu");
        // Stand the button at the right edge of the window, as a narrow window would place it.
        button.style.position = "fixed";
        button.style.left = `${innerWidth - 40}px`;
        BriselToolMenus.open(button);
        const rect = menu.getBoundingClientRect();
        return { right: innerWidth - rect.right, width: rect.width };
      });
      assert.ok(box.width > 100, `the menu has its width: ${box.width}`);
      assert.equal(Math.round(box.right), 8);
      assert.deepEqual(errors, []);
    });
  });

  test(
    "the blur button stands before the eraser, opens its menu on a second click and takes the key b",
    TIMEOUT,
    async (t) => {
      await withApp(async (app) => {
        const { page } = app;
        const order = await page.evaluate(() =>
          [...document.querySelectorAll("#toolstrip .tool-button")].map(
            (button) => button.dataset.tool ?? button.dataset.group,
          ),
        );
        assert.deepEqual(order, ["select", "highlight", "pen", "line", "shape", "blur", "eraser"]);
        await app.chooseFiles([pdfFile("menus.pdf", pdf)]);

        await page.click("#blurToolButton");
        let state = await menuState(page);
        assert.deepEqual(
          [state.tool, state.open, state.status],
          ["blur", [], "Borrar: arraste um retângulo sobre a área que deseja desfocar."],
        );
        await page.click("#blurToolButton");
        assert.deepEqual((await menuState(page)).open, ["blurToolMenu"]);

        // The heading row and the slider leave the menu open; the slider stores the intensity.
        await page.click("#blurToolMenu .tool-menu-item");
        await page.locator("#blurIntensityInput").fill("22");
        state = await menuState(page);
        assert.deepEqual(state.open, ["blurToolMenu"]);
        assert.equal(await page.textContent("#blurIntensityOutput"), "22");
        assert.equal(await page.evaluate(() => BriselApp.getToolSettings("blur").blurIntensity), 22);

        await page.keyboard.press("Escape");
        state = await menuState(page);
        assert.deepEqual([state.open, state.focused, state.tool], [[], "blurToolButton", "blur"]);

        // A stored intensity comes back on the slider when blur is made current again, here by its key.
        await page.evaluate(() => {
          BriselApp.selectTool("pen");
          document.getElementById("blurIntensityInput").value = "14";
          document.activeElement.blur();
        });
        await page.keyboard.press("b");
        assert.equal((await menuState(page)).tool, "blur");
        assert.deepEqual(
          await page.evaluate(() => [
            document.getElementById("blurIntensityInput").value,
            document.getElementById("blurIntensityOutput").textContent,
          ]),
          ["22", "22"],
        );

        // Ctrl+B and Alt+B are not the menu's; the colour input counts as a field; a slider does not.
        await checkToolKeys(t, page, [
          ["Control+b", "body", "pen"],
          ["Alt+b", "body", "pen"],
          ["b", "#colorInput", "pen"],
          ["b", "#thicknessInput", "blur"],
        ]);
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test("the highlighter button remembers its mode, shows it, and the key h brings it back", TIMEOUT, async (t) => {
    await withApp(async (app) => {
      const { page } = app;
      await app.chooseFiles([pdfFile("menus.pdf", pdf)]);
      const highlightButton = '.tool-button[data-tool="highlight"]';
      const button = () =>
        page.evaluate(() => {
          const element = document.querySelector('.tool-button[data-tool="highlight"]');
          const icon = element.querySelector(".tool-icon");
          return {
            icon: icon.textContent,
            drawnIcon: icon.classList.contains("highlighter-icon"),
            label: element.querySelector(".tool-label").textContent,
            title: element.title,
            active: element.classList.contains("active"),
          };
        });

      await page.evaluate(() => BriselApp.selectTool("pen"));
      await page.click(highlightButton);
      let state = await menuState(page);
      assert.deepEqual(
        [state.tool, state.open, state.status],
        ["highlight", [], "Marca-texto por seleção: selecione o texto com o mouse."],
      );
      await page.click(highlightButton);
      assert.deepEqual((await menuState(page)).open, ["highlightToolMenu"]);
      assert.equal(await page.isVisible("#highlighterSmoothingControl"), false, "smoothing only for the free mode");

      await page.click('[data-highlight-tool="highlighterLine"]');
      state = await menuState(page);
      assert.deepEqual(
        [state.tool, state.open, state.status],
        ["highlighterLine", [], "Marca-texto reto: arraste do início ao fim da faixa."],
      );
      assert.deepEqual(await button(), {
        icon: "━",
        drawnIcon: false,
        label: "Faixa reta",
        title: "Faixa reta. Clique novamente para ver outras opções.",
        active: true,
      });

      // The remembered mode comes back by the button and by the key h (Shift too).
      await page.evaluate(() => BriselApp.selectTool("pen"));
      await page.click(highlightButton);
      assert.equal((await menuState(page)).tool, "highlighterLine");
      await page.evaluate(() => BriselApp.selectTool("pen"));
      await focusOn(page, "body");
      await page.keyboard.press("Shift+H");
      assert.equal((await menuState(page)).tool, "highlighterLine");

      // The free mode shows its smoothing at the stored value, and the slider stores a new one.
      await page.click(highlightButton);
      await page.click('[data-highlight-tool="highlighterFree"]');
      await page.click(highlightButton);
      assert.equal(await page.isVisible("#highlighterSmoothingControl"), true);
      assert.equal(await page.textContent("#highlighterSmoothingOutput"), "68%");
      await page.locator("#highlighterSmoothingInput").fill("40");
      assert.equal(await page.textContent("#highlighterSmoothingOutput"), "40%");
      assert.equal(await page.evaluate(() => BriselApp.getToolSettings("highlighterFree").highlighterSmoothing), 0.4);
      await page.click('[data-highlight-tool="highlight"]');
      assert.deepEqual(await button(), {
        icon: "",
        drawnIcon: true,
        label: "Marca-texto",
        title: "Marca-texto. Clique novamente para ver outras opções.",
        active: true,
      });
      assert.equal(await page.isVisible("#highlighterSmoothingControl"), false);

      // Ctrl+H is the keyboard map's plain text highlighter; on the colour input the menu leaves h to the map.
      await page.click(highlightButton);
      await page.click('[data-highlight-tool="highlighterFree"]');
      await checkToolKeys(t, page, [
        ["Control+h", "body", "highlight"],
        ["Alt+h", "body", "highlight"],
        ["h", "#colorInput", "highlight"],
        ["h", "#thicknessInput", "highlighterFree"],
        ["h", "#pageInput", "pen"],
      ]);
      assert.deepEqual(app.errors, []);
    });
  });
});
