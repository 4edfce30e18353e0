// The chrome fits the window: every control of the bars stays inside it, at the default size and at
// the smallest, whichever tool is current; a long file name in the unsaved-changes dialog wraps
// inside the dialog.
import assert from "node:assert/strict";
import { test } from "node:test";

import { TOOL_DEFINITIONS } from "../../web/src/chrome/tool-definitions.js";
import { drawLine, labelledPdf, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

/** The default window size and the smallest one. */
const WINDOWS = [
  { width: 1280, height: 820 },
  { width: 900, height: 820 },
];

/**
 * The shown controls of the top bar and the tool strip that stick out of the window or out of the
 * strip's visible part, and whether the strip overflows at all.
 * @param {import("playwright-core").Page} page
 */
function controlsOutside(page) {
  return page.evaluate(() => {
    const strip = document.getElementById("toolstrip");
    const stripBox = strip.getBoundingClientRect();
    const controls = document.querySelectorAll(
      ".topbar :is(button, input), .toolstrip :is(button, input, output, .page-control, .zoom-label)",
    );
    const outside = [];
    for (const control of controls) {
      if (control.getClientRects().length === 0 || control.type === "file") {
        continue;
      }
      const box = control.getBoundingClientRect();
      const limit = strip.contains(control)
        ? { left: stripBox.left, right: stripBox.right }
        : { left: 0, right: innerWidth };
      if (
        box.left < Math.max(0, limit.left) - 0.5 ||
        box.right > Math.min(innerWidth, limit.right) + 0.5 ||
        box.bottom > innerHeight
      ) {
        outside.push(
          `${control.id || control.dataset.tool || control.dataset.group || control.className} ${Math.round(box.left)}..${Math.round(box.right)}`,
        );
      }
    }
    return { outside, overflow: strip.scrollWidth - strip.clientWidth };
  });
}

test("every control of the bars lies inside the window for every tool", TEST_TIMEOUT, async (t) => {
  for (const viewport of WINDOWS) {
    await t.test(`${viewport.width} x ${viewport.height}`, async (t) => {
      await withApp(
        async (app) => {
          await app.chooseFiles([pdfFile("documento.pdf", await labelledPdf("janela", { pages: 12 }))]);
          for (const tool of Object.keys(TOOL_DEFINITIONS)) {
            await t.test(tool, async () => {
              await app.page.evaluate((tool) => BriselApp.selectTool(tool), tool);
              await app.page.evaluate(
                () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))),
              );
              const { outside, overflow } = await controlsOutside(app.page);
              assert.deepEqual(outside, [], "controls outside the window");
              assert.ok(overflow <= 0, `the strip overflows by ${overflow} px`);
            });
          }
          // Wider again, the strip takes back its roomiest form that fits.
          await app.page.setViewportSize({ width: 1700, height: viewport.height });
          await app.page.waitForFunction(() => !document.getElementById("toolstrip").className.includes("toolstrip-"));
          assert.deepEqual(app.errors, []);
        },
        { viewport },
      );
    });
  }
});

test("a long file name wraps inside the unsaved-changes dialog", TEST_TIMEOUT, async () => {
  await withApp(
    async (app) => {
      const name = "relatorio_trimestral_consolidado_da_diretoria_financeira_versao_final_revisada_2026.pdf";
      await app.chooseFiles([pdfFile(name, await labelledPdf("nome-longo"))]);
      await drawLine(app);
      await app.page.locator(".document-tab .document-tab-close").click();
      await app.page.waitForFunction(() => document.getElementById("unsavedDialog").open);
      const layout = await app.page.evaluate(() => {
        const dialog = document.getElementById("unsavedDialog");
        const title = document.getElementById("unsavedDialogTitle");
        const dialogBox = dialog.getBoundingClientRect();
        const range = document.createRange();
        range.selectNodeContents(title);
        const lines = [...range.getClientRects()];
        // Hidden lines (the draft warning shows only when a draft could not be written) take no room.
        const texts = [...dialog.querySelectorAll("h2, p, button")]
          .map((element) => element.getBoundingClientRect())
          .filter((box) => box.width > 0);
        return {
          title: title.textContent,
          dialog: { left: dialogBox.left, right: dialogBox.right, width: innerWidth },
          right: Math.max(...lines.map((line) => line.right), ...texts.map((box) => box.right)),
          left: Math.min(...lines.map((line) => line.left), ...texts.map((box) => box.left)),
          overflow: dialog.scrollWidth - dialog.clientWidth,
        };
      });
      assert.equal(layout.title, `Alterações em \u201c${name}\u201d`);
      assert.ok(
        layout.dialog.left >= 0 && layout.dialog.right <= layout.dialog.width,
        "the dialog lies inside the window",
      );
      assert.ok(
        layout.right <= layout.dialog.right && layout.left >= layout.dialog.left,
        `text runs ${layout.left}..${layout.right}, the dialog ${layout.dialog.left}..${layout.dialog.right}`,
      );
      assert.ok(layout.overflow <= 0, `the dialog overflows by ${layout.overflow} px`);
      await app.page.click('[data-unsaved-action="cancel"]');
    },
    { viewport: { width: 900, height: 820 } },
  );
});
