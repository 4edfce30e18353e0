import { test } from "node:test";
import assert from "node:assert/strict";

import {
  arrowHeadLength,
  commentMarkerCenter,
  commentUnderlineWidth,
  dashPattern,
  lineWidthFor,
  rgba,
} from "../../../web/src/engine/mark-style.js";

const close = (a, b) => Math.abs(a - b) < 1e-9;

test("line width follows the page width, never below 1 px", async (t) => {
  const cases = [
    [{ thicknessRatio: 0.003 }, 600, 1.8],
    [{ thicknessRatio: 0.003 }, 1200, 3.6],
    [{ thicknessRatio: 0.0001 }, 600, 1],
    [{}, 600, 1.8],
    [{ thicknessRatio: 0 }, 600, 1.8],
  ];
  for (const [record, width, want] of cases) {
    await t.test(JSON.stringify(record), () => {
      assert.ok(close(lineWidthFor(record, width), want));
    });
  }
});

test("arrow heads and dashes", async (t) => {
  for (const [w, length] of [
    [1, 9],
    [2, 9],
    [3, 13.5],
    [6, 24],
    [10, 24],
  ]) {
    await t.test(`head for ${w}`, () => {
      assert.ok(close(arrowHeadLength(w), length));
    });
  }
  for (const [w, dash, gap] of [
    [1, 5, 4],
    [2, 7, 4.4],
    [3, 10.5, 6.6],
  ]) {
    const [gotDash, gotGap] = dashPattern(w);
    assert.ok(close(gotDash, dash) && close(gotGap, gap), `dashes for ${w}`);
  }
});

test("rgba", async (t) => {
  const cases = [
    ["#ffd84d", 0.55, "rgba(255, 216, 77, 0.55)"],
    ["#0f8", 1, "rgba(0, 255, 136, 1)"],
    ["#FF0000", 0, "rgba(255, 0, 0, 0)"],
    [undefined, 0.5, "rgba(255, 216, 77, 0.5)"],
    ["red", undefined, "rgba(255, 216, 77, 1)"],
    // Eight digits are no colour here: not read as one number whose low digits give #00ff80.
    ["#0000ff80", 1, "rgba(255, 216, 77, 1)"],
  ];
  for (const [color, opacity, want] of cases) {
    await t.test(`${color} at ${opacity}`, () => {
      assert.equal(rgba(color, opacity), want);
    });
  }
});

test("comment underline and marker", () => {
  assert.equal(commentUnderlineWidth(600), 2);
  assert.equal(commentUnderlineWidth(1111), 2);
  assert.ok(close(commentUnderlineWidth(2000), 3.6));
  // Text ending at the right edge: marker 9 px inside; on the first line: at least 9 px down.
  assert.deepEqual(commentMarkerCenter({ x: 0.5, y: 0, width: 0.5, height: 0.02 }, 600, 800), { x: 591, y: 9 });
  const inside = commentMarkerCenter({ x: 0.1, y: 0.5, width: 0.2, height: 0.02 }, 600, 800);
  assert.ok(close(inside.x, 180) && close(inside.y, 400));
});
