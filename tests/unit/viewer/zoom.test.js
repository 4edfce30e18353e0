import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  clampPdfZoom,
  fitWidthScale,
  MAX_PDF_ZOOM,
  MIN_PDF_ZOOM,
  nextWheelZoom,
  steppedZoom,
} from "../../../web/src/viewer/zoom.js";

describe("zoom range", () => {
  test("bounds are 0.4 and 3.5 and the clamp holds scales inside", async (t) => {
    assert.equal(MIN_PDF_ZOOM, 0.4);
    assert.equal(MAX_PDF_ZOOM, 3.5);
    for (const [input, expected] of [
      [0.1, 0.4],
      [0.4, 0.4],
      [1.234, 1.234],
      [3.5, 3.5],
      [9, 3.5],
      [-1, 0.4],
    ]) {
      await t.test(`clampPdfZoom(${input})`, () => {
        assert.equal(clampPdfZoom(input), expected);
      });
    }
  });
});

describe("zoom buttons", () => {
  const cases = [
    { name: "in from the default", scale: 1.2, direction: 1, expected: 1.4 },
    { name: "out from the default", scale: 1.2, direction: -1, expected: 1 },
    { name: "in near the top stops at the limit", scale: 3.4, direction: 1, expected: 3.5 },
    { name: "in at the limit stays", scale: 3.5, direction: 1, expected: 3.5 },
    { name: "out near the bottom stops at the limit", scale: 0.5, direction: -1, expected: 0.4 },
    { name: "in from a fitted scale rounds to two places", scale: 1.23456, direction: 1, expected: 1.43 },
    { name: "out from a fitted scale rounds to two places", scale: 1.23456, direction: -1, expected: 1.03 },
  ];
  for (const { name, scale, direction, expected } of cases) {
    test(name, () => assert.equal(steppedZoom(scale, /** @type {1|-1} */ (direction)), expected));
  }
});

describe("fit to width", () => {
  test("fills the inner width less the gutter, unrounded", () => {
    assert.equal(fitWidthScale(1000, 612), 908 / 612);
  });
  test("a narrow area still fits to 320 px", () => {
    assert.equal(fitWidthScale(300, 612), 320 / 612);
  });
  test("a very wide area or a tiny page stops at the top of the range", () => {
    assert.equal(fitWidthScale(5000, 100), 3.5);
  });
});

describe("wheel zoom step", () => {
  const cases = [
    { name: "one notch away zooms in", scale: 1.2, deltaY: -100, expected: 1.344 },
    { name: "one notch towards zooms out", scale: 1.2, deltaY: 100, expected: 1.071 },
    { name: "a tiny delta counts as a quarter notch", scale: 1.2, deltaY: -10, expected: 1.234 },
    { name: "a huge delta counts as three notches", scale: 1.2, deltaY: -1000, expected: 1.686 },
    { name: "in near the top stops at the limit", scale: 3.4, deltaY: -100, expected: 3.5 },
    { name: "out near the bottom is clamped, then rounded", scale: 0.45, deltaY: 100, expected: 0.402 },
    { name: "no delta keeps the scale", scale: 1.23456, deltaY: 0, expected: 1.23456 },
    { name: "no delta clamps an out-of-range scale", scale: 5, deltaY: 0, expected: 3.5 },
    { name: "a delta that is not a number keeps the scale", scale: 2, deltaY: Number.NaN, expected: 2 },
    { name: "a scale that is not a number falls back to the default", scale: Number.NaN, deltaY: -100, expected: 1.2 },
    { name: "an infinite scale falls back to the default", scale: Infinity, deltaY: 100, expected: 1.2 },
  ];
  for (const { name, scale, deltaY, expected } of cases) {
    test(name, () => assert.equal(nextWheelZoom(scale, deltaY), expected));
  }

  test("any burst gives a finite scale inside the range", () => {
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    for (let i = 0; i < 500; i++) {
      const scale = 0.1 + random() * 5;
      const deltaY = (random() - 0.5) * 4000;
      const next = nextWheelZoom(scale, deltaY);
      assert.ok(
        Number.isFinite(next) && next >= MIN_PDF_ZOOM && next <= MAX_PDF_ZOOM,
        `${scale}, ${deltaY} -> ${next}`,
      );
    }
  });
});
