// Where a blur patch of a marked copy is cut from the page image, and how strongly it blurs.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { blurPatchGeometry } from "../../web/src/export/marked-copy-blur.js";

/** A page image of 1224 by 1584 pixels: a Letter page at 2 pixels per point. */
const WIDTH = 1224;
const HEIGHT = 1584;

const record = (start, end, blurIntensity) => ({ id: "b", type: "blur", start, end, blurIntensity });

describe("blurPatchGeometry", () => {
  test("strength gives the radius: twice the strength within 4..30, at least 8", () => {
    const cases = [
      [14, 28],
      [2, 8],
      [4, 8],
      [50, 60],
      [undefined, 28],
      [0, 28],
      ["abc", 28],
      ["10", 20],
      [4.3, 9],
    ];
    for (const [intensity, radius] of cases) {
      const geometry = blurPatchGeometry(record({ x: 0.4, y: 0.4 }, { x: 0.6, y: 0.6 }, intensity), WIDTH, HEIGHT);
      assert.equal(geometry.radius, radius, `intensity ${intensity}`);
    }
  });

  test("box, margin of three radii, and the edges of the image", () => {
    const cases = [
      {
        label: "inside the page, drawn from the lower right",
        record: record({ x: 0.6, y: 0.5 }, { x: 0.4, y: 0.25 }, 14),
        expected: { sx: 489, sy: 396, sw: 245, sh: 396, radius: 28, x0: 405, y0: 312, x1: 818, y1: 876 },
      },
      {
        label: "top-left corner: the source region starts at the image's edge",
        record: record({ x: 0, y: 0 }, { x: 0.1, y: 0.1 }, 14),
        expected: { sx: 0, sy: 0, sw: 123, sh: 159, radius: 28, x0: 0, y0: 0, x1: 207, y1: 243 },
      },
      {
        label: "bottom-right corner: the region ends at the image's edge",
        record: record({ x: 0.95, y: 0.95 }, { x: 1, y: 1 }, 4),
        expected: { sx: 1162, sy: 1504, sw: 62, sh: 80, radius: 8, x0: 1138, y0: 1480, x1: 1224, y1: 1584 },
      },
      {
        label: "a sliver still gives a patch of 2 by 2 pixels",
        record: record({ x: 0.5, y: 0.5 }, { x: 0.50001, y: 0.50001 }, 14),
        expected: { sx: 612, sy: 792, sw: 2, sh: 2, radius: 28, x0: 528, y0: 708, x1: 698, y1: 878 },
      },
    ];
    for (const { label, record: input, expected } of cases) {
      assert.deepEqual(blurPatchGeometry(input, WIDTH, HEIGHT), expected, label);
    }
  });
});
