// Numbers and operators of the marks' content streams.
import assert from "node:assert/strict";
import { test } from "node:test";
import { ContentText, pdfNumber } from "../../../web/src/export/content-text.js";

test("numbers are PDF reals: four decimals at most, never an exponent or a negative zero", async (t) => {
  for (const [value, text] of [
    [0, "0"],
    [-0, "0"],
    [-0.00001, "0"],
    [1.23456, "1.2346"],
    [595.28, "595.28"],
    [1e-7, "0"],
    [3e25, "1000000"],
    [-3e25, "-1000000"],
    [0.1 + 0.2, "0.3"],
  ]) {
    await t.test(String(value), () => {
      assert.equal(pdfNumber(value), text);
    });
  }
});

test("each mark saves and restores the graphics state, and paints only what it should", () => {
  const content = new ContentText();
  assert.equal(content.isEmpty, true);
  const paint = { color: /** @type {[number, number, number]} */ ([1, 0, 0.5]), graphicsState: "/GS-1" };
  content.line({ x: 1, y: 2 }, { x: 3, y: 4 }, 0.7, paint);
  content.rectangle({ x: 10, y: 20, width: 30, height: 40 }, paint);
  content.rectangle({ x: 10, y: 20, width: 30, height: 40 }, { ...paint, outlineWidth: 2 });
  content.image("/Image-1", { x: 5, y: 6 }, 20, 10, 90);
  const lines = content.toString().split("\n");
  assert.deepEqual(lines, [
    "q /GS-1 gs 1 0 0.5 RG 0.7 w 1 2 m 3 4 l S Q",
    "q /GS-1 gs 1 0 0.5 rg 10 20 30 40 re f Q",
    "q /GS-1 gs 1 0 0.5 RG 2 w 10 20 30 40 re S Q",
    "q 0 20 -10 0 5 6 cm /Image-1 Do Q",
  ]);
});

test("an ellipse is one closed path through its four extreme points", () => {
  const content = new ContentText();
  content.ellipse({ x: 100, y: 50 }, 20, 10, { color: [0, 0, 0], graphicsState: "/GS-2", outlineWidth: 1 });
  const text = content.toString();
  assert.match(text, /^q \/GS-2 gs 0 0 0 RG 1 w 80 50 m .* h S Q$/);
  const ends = [...text.matchAll(/(-?[\d.]+) (-?[\d.]+) c/g)].map((match) => [Number(match[1]), Number(match[2])]);
  assert.deepEqual(ends, [
    [100, 40],
    [120, 50],
    [100, 60],
    [80, 50],
  ]);
});
