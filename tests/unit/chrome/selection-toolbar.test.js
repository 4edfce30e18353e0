// Where the selection toolbar goes: above the selection and centred, below it near the top, always inside
// the window.
import { test } from "node:test";
import assert from "node:assert/strict";

import { selectionToolbarPlacement } from "../../../web/src/chrome/selection-toolbar.js";

const toolbar = { width: 200, height: 40 };
const selection = (left, top, width, height) => ({ left, top, width, height, bottom: top + height });

test("selectionToolbarPlacement: above and centred, below near the top, always inside the window", async (t) => {
  const window = (width, height = 900) => ({ width, height });
  const cases = [
    ["room above", selection(400, 300, 100, 20), window(1200), { left: 350, top: 250, below: false }],
    ["exactly 8 px left above", selection(400, 58, 100, 20), window(1200), { left: 350, top: 8, below: false }],
    ["too close to the top", selection(400, 57, 100, 20), window(1200), { left: 350, top: 87, below: true }],
    [
      "top scrolled out of the window",
      selection(400, -300, 100, 400),
      window(1200),
      { left: 350, top: 110, below: true },
    ],
    ["near the left edge", selection(10, 300, 30, 20), window(1200), { left: 8, top: 250, below: false }],
    ["near the right edge", selection(1150, 300, 40, 20), window(1200), { left: 992, top: 250, below: false }],
    [
      "window narrower than the toolbar: the left side wins",
      selection(50, 300, 40, 20),
      window(150),
      { left: 8, top: 250, below: false },
    ],
    [
      "a selection far below its start stays 8 px inside the top",
      selection(400, -20, 100, -30),
      window(1200),
      { left: 350, top: 8, below: true },
    ],
    // Below fits while its bottom keeps 8 px from the window's bottom: 822 + 40 + 8 = 870.
    ["below, just fitting", selection(400, 40, 100, 772), window(1200, 870), { left: 350, top: 822, below: true }],
    [
      "no room above nor below: inside the bottom edge",
      selection(400, 40, 100, 869),
      window(1200),
      { left: 350, top: 852, below: false },
    ],
    [
      "a long auto-scrolled selection reaching past the bottom",
      selection(400, -500, 100, 1419),
      window(1200),
      { left: 350, top: 852, below: false },
    ],
    [
      "a selection below the window: inside the bottom edge",
      selection(400, 950, 100, 20),
      window(1200),
      { left: 350, top: 852, below: false },
    ],
    [
      "window shorter than the toolbar: the top wins",
      selection(400, 10, 100, 20),
      window(1200, 30),
      { left: 350, top: 8, below: false },
    ],
  ];
  for (const [name, box, windowSize, expected] of cases) {
    await t.test(name, () => assert.deepEqual(selectionToolbarPlacement(box, toolbar, windowSize), expected));
  }
});
