// The page as shown, and where its page-normalised positions fall on the PDF page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { normalizedRotation, pageFrameOf, visibleBox } from "../../web/src/export/page-frame.js";

test("rotation as the viewer reads it", () => {
  for (const [angle, expected] of [
    [0, 0],
    [90, 90],
    [-90, 270],
    [450, 90],
    [-540, 180],
    [45, 0],
    [Number.NaN, 0],
  ]) {
    assert.equal(normalizedRotation(angle), expected, String(angle));
  }
});

test("visible box: crop box within the media box", () => {
  const media = { x: 0, y: 0, width: 600, height: 800 };
  const cases = [
    ["inside", { x: 50, y: 60, width: 100, height: 200 }, { x: 50, y: 60, width: 100, height: 200 }],
    [
      "reaching beyond the media box",
      { x: -50, y: 700, width: 200, height: 300 },
      { x: 0, y: 700, width: 150, height: 100 },
    ],
    [
      "given with its corners swapped",
      { x: 150, y: 260, width: -100, height: -200 },
      { x: 50, y: 60, width: 100, height: 200 },
    ],
    ["not meeting the media box", { x: 700, y: 0, width: 10, height: 10 }, media],
  ];
  for (const [label, crop, expected] of cases) {
    assert.deepEqual(visibleBox(media, crop), expected, label);
  }
});

test("each corner as shown lands on the page's matching corner", () => {
  const box = { x: 10, y: 20, width: 300, height: 500 };
  // Where the shown top-left and bottom-right corners lie on the page, by rotation.
  const cases = [
    [0, { width: 300, height: 500 }, { x: 10, y: 520 }, { x: 310, y: 20 }],
    [90, { width: 500, height: 300 }, { x: 10, y: 20 }, { x: 310, y: 520 }],
    [180, { width: 300, height: 500 }, { x: 310, y: 20 }, { x: 10, y: 520 }],
    [270, { width: 500, height: 300 }, { x: 310, y: 520 }, { x: 10, y: 20 }],
  ];
  for (const [rotation, size, topLeft, bottomRight] of cases) {
    const frame = pageFrameOf(box, rotation);
    assert.deepEqual({ width: frame.width, height: frame.height }, size, `size at ${rotation}`);
    assert.deepEqual(frame.toPdf({ x: 0, y: 0 }), topLeft, `top left at ${rotation}`);
    assert.deepEqual(frame.toPdf({ x: 1, y: 1 }), bottomRight, `bottom right at ${rotation}`);
    assert.deepEqual(frame.boxToPdf({ x: 0, y: 0, width: 1, height: 1 }), box, `whole page at ${rotation}`);
  }
});
