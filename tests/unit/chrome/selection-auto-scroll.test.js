// How fast a selection dragged to the area's edge scrolls.
import { test } from "node:test";
import assert from "node:assert/strict";

import { autoScrollSpeed } from "../../../web/src/chrome/selection-auto-scroll.js";

test("autoScrollSpeed grows with the depth into a 36 px band and stops at 22 px a frame", async (t) => {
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
    await t.test(name, () => {
      assert.ok(Math.abs(autoScrollSpeed(y, area) - expected) < 1e-9, `${name}: ${autoScrollSpeed(y, area)}`);
    });
  }
});
