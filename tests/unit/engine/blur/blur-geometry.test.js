import { test } from "node:test";
import assert from "node:assert/strict";

import {
  blurIntensitySetting,
  blurRadius,
  blurSourceRegion,
  hitsBlurBox,
  isStorableBlur,
} from "../../../../web/src/engine/blur/blur-geometry.js";
import { blurRecord, point } from "../../../support/records.js";

const P = point;
const box = (start, end) => blurRecord({ id: "b", start, end });

test("stored strength and drawn radius of a blur box", async (t) => {
  const cases = [
    // [setting, stored, drawn radius]
    [14, 14, 14],
    [100, 100, 30],
    [2, 2, 3],
    [0, 14, 14],
    ["20", 20, 20],
    [Number.NaN, 14, 14],
    [undefined, 14, 14],
    ["abc", 14, 14],
    [Number.POSITIVE_INFINITY, 14, 14],
    [-5, -5, 3],
  ];
  for (const [setting, stored, radius] of cases) {
    await t.test(`setting ${String(setting)}`, () => {
      assert.equal(blurIntensitySetting(setting), stored, "stored");
      assert.equal(blurRadius(stored), radius, "radius");
    });
  }
});

test("a blur drag is kept only beyond 0.004, twice the other box tools' threshold", async (t) => {
  const cases = [
    ["exactly 0.004 apart", box(P(0, 0.5), P(0.004, 0.5)), false],
    ["0.0041 apart", box(P(0, 0.5), P(0.0041, 0.5)), true],
    ["a line tool's 0.003 is too short here", box(P(0.5, 0), P(0.5, 0.003)), false],
    ["diagonal", box(P(0.1, 0.1), P(0.4, 0.3)), true],
    ["no end", { id: "b", type: "blur", start: P(0, 0) }, false],
  ];
  for (const [name, record, expected] of cases) {
    await t.test(name, () => assert.equal(isStorableBlur(record), expected));
  }
});

test("a blur box is found inside it and within max(0.006, extra) of it", async (t) => {
  // Corners given in reverse: the box is the same whichever corner the drag began at.
  const record = box(P(0.6, 0.5), P(0.2, 0.3));
  const cases = [
    ["centre", P(0.4, 0.4), 0, true],
    ["on the left edge", P(0.2, 0.4), 0, true],
    ["0.006 outside the right edge", P(0.606, 0.4), 0, true],
    ["0.007 outside the right edge", P(0.607, 0.4), 0, false],
    ["just outside a corner", P(0.195, 0.295), 0, true],
    ["eraser radius widens the reach", P(0.62, 0.4), 0.0225, true],
    ["beyond the eraser radius", P(0.63, 0.4), 0.0225, false],
    ["above the box", P(0.4, 0.29), 0, false],
  ];
  for (const [name, spot, extra, expected] of cases) {
    await t.test(name, () => assert.equal(hitsBlurBox(record, spot, extra), expected));
  }
  await t.test("no end: never found", () => {
    assert.equal(hitsBlurBox({ id: "b", type: "blur", start: P(0.2, 0.3) }, P(0.2, 0.3), 1), false);
  });
  await t.test("bad end", () => {
    assert.equal(
      hitsBlurBox({ id: "b", type: "blur", start: P(0.2, 0.3), end: { x: "a", y: 1 } }, P(0.2, 0.3), 1),
      false,
    );
  });
});

test("the page region a box reads is padded by 2.5 radii and cut at the canvas", async (t) => {
  // A page shown 600 × 800 CSS px on a canvas of 1200 × 1600 pixels (device ratio 2).
  const canvas = { width: 1200, height: 1600, ratioX: 2, ratioY: 2 };
  const cases = [
    [
      "middle of the page",
      { x: 100, y: 200, pixelWidth: 50, pixelHeight: 40 },
      10,
      { left: 150, top: 350, width: 200, height: 180 },
    ],
    [
      "top-left corner: cut at 0",
      { x: 5, y: 0, pixelWidth: 20, pixelHeight: 20 },
      14,
      { left: 0, top: 0, width: 120, height: 110 },
    ],
    [
      "bottom-right corner: cut at the size",
      { x: 580, y: 790, pixelWidth: 20, pixelHeight: 10 },
      4,
      { left: 1140, top: 1560, width: 60, height: 40 },
    ],
    [
      "outside the page: at least one pixel",
      { x: 700, y: 900, pixelWidth: 5, pixelHeight: 5 },
      3,
      { left: 1385, top: 1785, width: 1, height: 1 },
    ],
  ];
  for (const [name, cssBox, radius, expected] of cases) {
    await t.test(name, () => assert.deepEqual(blurSourceRegion(cssBox, radius, canvas), expected));
  }
  await t.test("ratios differ per direction when the canvas was rounded down from a fractional CSS size", () => {
    const uneven = blurSourceRegion({ x: 10, y: 10, pixelWidth: 10, pixelHeight: 10 }, 3, {
      width: 999,
      height: 1400,
      ratioX: 1.5,
      ratioY: 1.75,
    });
    assert.deepEqual(uneven, { left: 3.75, top: 4.375, width: 37.5, height: 43.75 });
  });
});
