// The eraser's radius on the page and the points it samples along a drag.
import { test } from "node:test";
import assert from "node:assert/strict";

import { eraserRadius, eraserSamples } from "../../../../web/src/engine/eraser/eraser.js";

test("eraser radius and samples", () => {
  assert.equal(eraserRadius(18, 600, 800), 0.0225);
  assert.equal(eraserRadius(1, 600, 800), 0.006);
  const spot = { x: 0.4, y: 0.4 };
  assert.deepEqual(eraserSamples(spot, spot, 0.02), [spot, spot]);
  const samples = eraserSamples({ x: 0, y: 0 }, { x: 0.1, y: 0 }, 0.02);
  assert.equal(samples.length, Math.ceil(0.1 / 0.009) + 1);
  assert.ok(Math.abs(samples.at(-1).x - 0.1) < 1e-12, "ends at the end");
  for (let i = 1; i < samples.length; i++) {
    assert.ok(samples[i].x - samples[i - 1].x <= 0.009 + 1e-12, "no gap wider than 0.45 radius");
  }
});
