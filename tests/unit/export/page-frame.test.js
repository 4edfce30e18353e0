// The page as shown, and where its page-normalised positions fall on the PDF page.
import assert from "node:assert/strict";
import { test } from "node:test";
import { normalizedRotation, pageFrameOf, shownPageFrame } from "../../../web/src/export/page-frame.js";

test("rotation as the viewer reads it", async (t) => {
  for (const [angle, expected] of [
    [0, 0],
    [90, 90],
    [-90, 270],
    [450, 90],
    [-540, 180],
    [45, 0],
    [Number.NaN, 0],
  ]) {
    await t.test(String(angle), () => {
      assert.equal(normalizedRotation(angle), expected);
    });
  }
});

test("a page as the viewer shows it", async (t) => {
  const cases = [
    ["a box from 0,0", [0, 0, 612, 792], 0, { x: 0, y: 0, width: 612, height: 792 }],
    ["a box away from 0,0, turned", [40, 60, 200, 300], 90, { x: 40, y: 60, width: 160, height: 240 }],
    ["a box given with its corners swapped", [200, 300, 40, 60], 0, { x: 40, y: 60, width: 160, height: 240 }],
  ];
  for (const [name, view, rotation, box] of cases) {
    await t.test(name, () => {
      const frame = shownPageFrame({ view, rotation });
      assert.deepEqual(frame.boxToPdf({ x: 0, y: 0, width: 1, height: 1 }), box);
      assert.equal(frame.rotation, rotation);
    });
  }
  for (const [name, view] of [
    ["no area", [0, 0, 0, 0]],
    ["no height", [0, 0, 612, 0]],
    ["not numbers", [0, 0, Number.NaN, 792]],
    ["too few corners", [0, 0, 612]],
    ["none", undefined],
  ]) {
    await t.test(`refused: ${name}`, () => {
      assert.throws(() => shownPageFrame({ view, rotation: 0 }), /cannot be mapped/);
    });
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
