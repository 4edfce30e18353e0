// Where a tool menu opens: under its button, kept 8 px inside the window.
import assert from "node:assert/strict";
import { test } from "node:test";

import { menuPosition } from "../../../web/src/chrome/tool-menu-controller.js";

test("a menu hangs 7 px under its button and stays 8 px inside the window", async (t) => {
  const viewport = { width: 1000, height: 700 };
  const menu = { width: 236, height: 200 };
  const cases = [
    ["aligned with the button", { left: 300, bottom: 60 }, menu, { left: 300, top: 67 }],
    ["pushed left near the right edge", { left: 900, bottom: 60 }, menu, { left: 756, top: 67 }],
    ["kept off the left edge", { left: 4, bottom: 60 }, menu, { left: 8, top: 67 }],
    ["moved up to end 8 px above the bottom", { left: 300, bottom: 600 }, menu, { left: 300, top: 492 }],
    [
      "taller than the window: top held at 8 px",
      { left: 300, bottom: 60 },
      { width: 236, height: 900 },
      { left: 300, top: 8 },
    ],
    [
      "wider than the window: left held at 8 px",
      { left: 300, bottom: 60 },
      { width: 1200, height: 200 },
      { left: 8, top: 67 },
    ],
  ];
  for (const [name, button, size, expected] of cases) {
    await t.test(name, () => {
      assert.deepEqual(menuPosition(button, size, viewport), expected);
    });
  }
});
