// The mode classes each tool gives the page's mark canvas and text layer.
import { test } from "node:test";
import assert from "node:assert/strict";

import { toolModeClasses } from "../../../web/src/engine/tools.js";

test("tool mode classes", async (t) => {
  const cases = [
    ["select", ["pass-through"], []],
    ["highlight", ["pass-through"], ["highlight-mode"]],
    ["pen", ["draw-mode"], ["disabled"]],
    ["filledEllipse", ["draw-mode"], ["disabled"]],
    ["eraser", ["eraser-mode"], ["disabled"]],
    ["no-such-tool", ["pass-through"], []],
  ];
  for (const [tool, canvasOn, textOn] of cases) {
    await t.test(tool, () => {
      const { canvas, textLayer } = toolModeClasses(tool);
      assert.deepEqual(
        Object.keys(canvas).filter((name) => canvas[name]),
        canvasOn,
        tool,
      );
      assert.deepEqual(
        Object.keys(textLayer).filter((name) => textLayer[name]),
        textOn,
        tool,
      );
    });
  }
});
