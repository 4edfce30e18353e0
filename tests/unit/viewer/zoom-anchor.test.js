import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  anchorRatios,
  anchorScrollOffset,
  clampPointToRect,
  pointScrollOffset,
} from "../../../web/src/viewer/zoom-anchor.js";

const area = { left: 0, top: 100, right: 800, bottom: 700, width: 800, height: 600 };

describe("zoom anchor", () => {
  test("a pointer outside the document area is moved onto its edge", () => {
    assert.deepEqual(clampPointToRect(-20, 900, area), { x: 0, y: 700 });
    assert.deepEqual(clampPointToRect(400, 300, area), { x: 400, y: 300 });
  });

  const shell = { left: 100, top: 200, width: 400, height: 500 };
  const cases = [
    { name: "inside the page", point: { x: 200, y: 450 }, shellRect: shell, expected: { xRatio: 0.25, yRatio: 0.5 } },
    {
      name: "left of and above the page is limited to its edge",
      point: { x: 50, y: 100 },
      shellRect: shell,
      expected: { xRatio: 0, yRatio: 0 },
    },
    {
      name: "beyond the page's far corner is limited to it",
      point: { x: 900, y: 900 },
      shellRect: shell,
      expected: { xRatio: 1, yRatio: 1 },
    },
    {
      name: "no page at all anchors the centre",
      point: { x: 10, y: 10 },
      shellRect: null,
      expected: { xRatio: 0.5, yRatio: 0.5 },
    },
    {
      name: "a collapsed page anchors the centre",
      point: { x: 10, y: 10 },
      shellRect: { ...shell, width: 0 },
      expected: { xRatio: 0.5, yRatio: 0.5 },
    },
  ];
  for (const { name, point, shellRect, expected } of cases) {
    test(`ratios: ${name}`, () => assert.deepEqual(anchorRatios(point, shellRect), expected));
  }

  test("the correction brings the anchored point of the grown page back under the pointer", () => {
    const anchor = { pageNumber: 3, clientX: 200, clientY: 450, ...anchorRatios({ x: 200, y: 450 }, shell) };
    // After a zoom by 1.5 the page box has grown and moved.
    const grown = { left: 40, top: -300, width: 600, height: 750 };
    const { left, top } = anchorScrollOffset(anchor, grown);
    // Scrolling by the offset moves the page box by minus the offset.
    const pointAfter = {
      x: grown.left - left + grown.width * anchor.xRatio,
      y: grown.top - top + grown.height * anchor.yRatio,
    };
    assert.deepEqual(pointAfter, { x: 200, y: 450 });
  });
});

describe("scroll to a point of a page", () => {
  const areaRect = { top: 100, height: 600 };
  const shellRect = { top: 1100, height: 1000 };
  const cases = [
    { name: "the page top", y: 0, expected: 1000 - 180 },
    { name: "the middle of the page", y: 0.5, expected: 1500 - 180 },
    { name: "beyond the bottom is the bottom edge", y: 1.5, expected: 2000 - 180 },
    { name: "below the top is the top edge", y: -2, expected: 1000 - 180 },
    { name: "not a number is the top", y: "x", expected: 1000 - 180 },
  ];
  for (const { name, y, expected } of cases) {
    test(name, () => assert.equal(pointScrollOffset(areaRect, shellRect, y), expected));
  }
});
