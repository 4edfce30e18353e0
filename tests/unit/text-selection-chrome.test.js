// Where the selection toolbar goes, and how fast a selection dragged to the area's edge scrolls.
import { test } from "node:test";
import assert from "node:assert/strict";

import { autoScrollSpeed } from "../../web/src/ui/selection-auto-scroll.js";
import { selectionToolbarPlacement } from "../../web/src/ui/selection-toolbar.js";

const toolbar = { width: 200, height: 40 };
const selection = (left, top, width, height) => ({ left, top, width, height, bottom: top + height });

test("selectionToolbarPlacement: above and centred, below near the top, inside the window's sides", () => {
  const cases = [
    ["room above", selection(400, 300, 100, 20), 1200, { left: 350, top: 250, below: false }],
    ["exactly 8 px left above", selection(400, 58, 100, 20), 1200, { left: 350, top: 8, below: false }],
    ["too close to the top", selection(400, 57, 100, 20), 1200, { left: 350, top: 87, below: true }],
    ["top scrolled out of the window", selection(400, -300, 100, 400), 1200, { left: 350, top: 110, below: true }],
    ["near the left edge", selection(10, 300, 30, 20), 1200, { left: 8, top: 250, below: false }],
    ["near the right edge", selection(1150, 300, 40, 20), 1200, { left: 992, top: 250, below: false }],
    ["window narrower than the toolbar: the left side wins", selection(50, 300, 40, 20), 150, { left: 8, top: 250, below: false }],
  ];
  for (const [name, box, windowWidth, expected] of cases) {
    assert.deepEqual(selectionToolbarPlacement(box, toolbar, windowWidth), expected, name);
  }
  // A selection far below its start keeps the toolbar at least 8 px inside the top.
  assert.equal(selectionToolbarPlacement(selection(400, -20, 100, -30), toolbar, 1200).top, 8);
});

test("autoScrollSpeed grows with the depth into a 36 px band and stops at 22 px a frame", () => {
  const area = { top: 100, bottom: 700 };
  const cases = [
    ["middle of the area", 400, 0],
    ["just outside the bottom band", 664, 0],
    ["10 px into the bottom band", 674, 5.5],
    ["4 px below the area", 704, 22],
    ["far below the area", 900, 22],
    ["10 px into the top band", 126, -5.5],
    ["above the area", 0, -22],
  ];
  for (const [name, y, expected] of cases) {
    assert.ok(Math.abs(autoScrollSpeed(y, area) - expected) < 1e-9, `${name}: ${autoScrollSpeed(y, area)}`);
  }
});
