// The tool palette on the real page: group buttons and their variants, the appearance controls of each
// tool, and appearance changes stored per tool.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";

import { labelledPdf, pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

/** @param {import("./support/app-harness.js").AppPage} app */
function paletteState(app) {
  return app.page.evaluate(() => {
    const strip = !document.getElementById("appearanceControls").hidden;
    const shown = (id) => !document.getElementById(id).hidden && (strip || id === "penSmoothingControl");
    return {
      active: [...document.querySelectorAll(".tool-button.active")].map(
        (button) => button.dataset.tool ?? button.dataset.group,
      ),
      status: document.getElementById("statusText").textContent,
      controls: shown("appearanceControls") && shown("appearanceDivider"),
      color: shown("colorControl") ? document.getElementById("colorInput").value : null,
      opacity: shown("opacityControl") ? document.getElementById("opacityOutput").textContent : null,
      size: shown("thicknessControl")
        ? [
            document.getElementById("thicknessLabel").textContent,
            document.getElementById("thicknessInput").min,
            document.getElementById("thicknessInput").max,
            document.getElementById("thicknessOutput").textContent,
          ].join(" ")
        : null,
      smoothing: shown("penSmoothingControl") ? document.getElementById("smoothingOutput").textContent : null,
    };
  });
}

describe("tool palette", { timeout: 900_000 }, () => {
  let pdf;

  before(async () => {
    pdf = await labelledPdf("tools", { pages: 1, size: [600, 800] });
  });

  test(
    "group buttons select their remembered variant and the strip shows the tool's controls",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        assert.deepEqual(await paletteState(app), {
          active: ["select"],
          status: "Selecionar texto e rolar o documento.",
          controls: false,
          color: null,
          opacity: null,
          size: null,
          smoothing: null,
        });
        await app.page.click("#penToolButton");
        assert.deepEqual(await paletteState(app), {
          active: ["pen"],
          status: "Lápis suave: o traço será estabilizado automaticamente.",
          controls: true,
          color: "#1f2937",
          opacity: "100%",
          size: "Espessura 1 16 3",
          smoothing: "62%",
        });
        assert.equal(
          await app.page.getAttribute("#penToolButton", "title"),
          "Lápis suave. Clique novamente para ver outras opções.",
        );

        await app.page.evaluate(() => BriselApp.selectTool("pen"));
        assert.match(await app.text("penToolButton"), /✎\s*Lápis\s/);
        assert.equal((await paletteState(app)).smoothing, null, "smoothing shows only for the smooth pen");
        await app.page.click('.tool-button[data-tool="select"]');
        await app.page.click("#penToolButton");
        assert.equal(
          (await paletteState(app)).status,
          "Lápis livre: arraste para desenhar.",
          "the group remembers its variant",
        );

        const expectations = [
          ["eraser", { active: ["eraser"], color: null, opacity: null, size: "Tamanho 6 48 18" }],
          ["rectangle", { active: ["shape"], color: "#2563eb", opacity: "100%", size: "Contorno 1 16 2" }],
          ["filledEllipse", { active: ["shape"], color: "#ffd84d", opacity: "35%", size: null }],
          ["highlight", { active: ["highlight"], color: "#ffd84d", opacity: "42%", size: null }],
          ["highlighterLine", { active: ["highlight"], color: "#ffd84d", opacity: "42%", size: "Largura 8 42 18" }],
          ["dashedLine", { active: ["line"], color: "#2563eb", opacity: "100%", size: "Espessura 1 16 2" }],
        ];
        for (const [tool, expected] of expectations) {
          await app.page.evaluate((id) => BriselApp.selectTool(id), tool);
          const { active, color, opacity, size } = await paletteState(app);
          assert.deepEqual({ active, color, opacity, size }, expected, tool);
        }

        const stateBefore = await paletteState(app);
        await app.page.evaluate(() => BriselApp.selectTool("constructor"));
        await app.page.evaluate(() => BriselApp.selectTool("laser"));
        assert.deepEqual(await paletteState(app), stateBefore, "identifiers outside the table change nothing");

        await app.page.evaluate(() => BriselApp.selectTool("blur"));
        assert.equal((await paletteState(app)).controls, false);

        const selectionAfter = (tool) =>
          app.page.evaluate((id) => {
            const toolbar = document.getElementById("textSelectionToolbar");
            toolbar.hidden = false;
            getSelection().selectAllChildren(document.querySelector(".welcome-card h1"));
            BriselApp.selectTool(id);
            return { toolbarShown: !toolbar.hidden, selected: getSelection().toString() };
          }, tool);
        assert.equal((await selectionAfter("select")).toolbarShown, true);
        assert.deepEqual(await selectionAfter("arrow"), { toolbarShown: false, selected: "" });
      });
    },
  );

  test("appearance changes are stored per tool, reach the next mark and survive a reload", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("tools.pdf", pdf)]);
      await app.page.click("#lineToolButton");
      await app.page.fill("#opacityInput", "30");
      await app.page.fill("#thicknessInput", "9");
      await app.page.fill("#colorInput", "#10b981");
      assert.equal(await app.text("opacityOutput"), "30%");
      assert.equal(await app.text("thicknessOutput"), "9");
      await app.drag({ x: 0.2, y: 0.5 }, { x: 0.7, y: 0.5 });
      const [line] = await app.records("tools");
      assert.equal(line.opacity, 0.3);
      assert.equal(line.color, "#10b981");
      assert.ok(
        Math.abs(line.thicknessRatio * (await app.page.locator(".annotation-canvas").boundingBox()).width - 9) < 0.01,
      );

      assert.deepEqual(await app.page.evaluate(() => BriselApp.getToolSettings("arrow")), {
        color: "#2563eb",
        opacity: 1,
        thickness: 2,
      });
      await app.page.evaluate(() => BriselApp.selectTool("penSmooth"));
      // The smoothing slider sits in the pen menu; set it as a drag of the slider would.
      await app.page.locator("#smoothingInput").evaluate((input) => {
        input.value = "20";
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      assert.equal(await app.text("smoothingOutput"), "20%");
      assert.equal(await app.page.evaluate(() => BriselApp.getToolSettings("penSmooth").penSmoothing), 0.2);

      await app.page.reload();
      await app.page.waitForFunction(() => globalThis.BriselApp !== undefined);
      await app.page.click("#lineToolButton");
      assert.deepEqual(
        [await app.page.inputValue("#colorInput"), await app.text("opacityOutput"), await app.text("thicknessOutput")],
        ["#10b981", "30%", "9"],
      );
    });
  });

  test(
    "stored numbers outside a control's range are held within it before any control or mark sees them",
    TEST_TIMEOUT,
    async () => {
      const storeExtremes = () => {
        localStorage.setItem(
          "brisel-pdf-leve:tool-preferences:v1",
          JSON.stringify({
            line: { opacity: 0, thickness: -5 },
            eraser: { eraserSize: 1e9 },
            blur: { blurIntensity: -1e9 },
            penSmooth: { penSmoothing: 6 },
          }),
        );
      };
      await withApp(
        async (app) => {
          await app.chooseFiles([pdfFile("tools.pdf", pdf)]);
          await app.page.click("#lineToolButton");
          assert.deepEqual([await app.text("opacityOutput"), await app.text("thicknessOutput")], ["10%", "1"]);
          await app.drag({ x: 0.2, y: 0.3 }, { x: 0.7, y: 0.3 });
          const [line] = await app.records("tools");
          assert.equal(line.opacity, 0.1, "no invisible mark");
          assert.ok(
            Math.abs(line.thicknessRatio * (await app.page.locator(".annotation-canvas").boundingBox()).width - 1) <
              0.01,
          );

          // A hand's zig-zag between y 0.40 and 0.41 stays within that band.
          await app.page.evaluate(() => BriselApp.selectTool("penSmooth"));
          assert.equal(await app.text("smoothingOutput"), "90%");
          const box = await app.page.locator(".annotation-canvas").boundingBox();
          await app.page.mouse.move(box.x + box.width * 0.2, box.y + box.height * 0.4);
          await app.page.mouse.down();
          for (let step = 1; step <= 30; step++) {
            const y = step % 2 === 0 ? 0.4 : 0.41;
            await app.page.mouse.move(box.x + box.width * (0.2 + step * 0.015), box.y + box.height * y);
          }
          await app.page.mouse.up();
          const pen = (await app.records("tools")).find((record) => record.type === "pen");
          assert.equal(pen.smoothing, 0.9);
          const ys = pen.points.map((point) => point.y);
          assert.ok(Math.min(...ys) > 0.39 && Math.max(...ys) < 0.42, `${Math.min(...ys)}..${Math.max(...ys)}`);

          // One click of the eraser in an empty corner takes nothing.
          await app.page.click('.tool-button[data-tool="eraser"]');
          assert.equal(await app.text("thicknessOutput"), "48");
          await app.drag({ x: 0.95, y: 0.95 }, { x: 0.95, y: 0.95 });
          assert.equal((await app.records("tools")).length, 2);

          await app.page.click("#blurToolButton");
          assert.deepEqual(
            [await app.text("blurIntensityOutput"), await app.page.inputValue("#blurIntensityInput")],
            ["4", "4"],
          );
        },
        { initScript: storeExtremes },
      );
    },
  );
});
