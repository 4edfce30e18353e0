// Where a blur patch of a marked copy is cut from the page image, and how strongly it blurs.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { blurImageScale, blurPatchGeometry } from "../../../web/src/export/marked-copy-blur.js";
import { blurRecord, penRecord, point } from "../../support/records.js";

/** A page image of 1224 by 1584 pixels: a Letter page at 2 pixels per point. */
const WIDTH = 1224;
const HEIGHT = 1584;

// The strength is set after the builder's fields, so a missing one stays missing.
const record = (start, end, blurIntensity) => ({ ...blurRecord({ id: "b", start, end }), blurIntensity });

describe("blurImageScale", () => {
  test("the page image has 8 pixels per radius of the page's weakest blur, at most 2 per point", async (t) => {
    const blur = (blurIntensity) => record(point(0, 0), point(1, 1), blurIntensity);
    const pen = penRecord({ id: "p", points: [] });
    const cases = [
      ["strength 14", [blur(14)], 8 / 14],
      ["strength 30", [blur(30)], 8 / 30],
      ["no strength: the default, 14", [blur(undefined)], 8 / 14],
      ["the weakest of several decides", [blur(30), blur(10), blur(20)], 0.8],
      ["a weak blur needs the full 2 pixels per point", [blur(4), blur(30)], 2],
      ["below the weakest strength: as the weakest", [blur(1)], 2],
      ["other records count for nothing", [pen, blur(20), pen], 0.4],
    ];
    for (const [label, records, scale] of cases) {
      await t.test(label, () => {
        assert.equal(blurImageScale(records), scale);
      });
    }
  });

  test("on the image at that scale every patch keeps at least 8 pixels per radius", async (t) => {
    for (const intensity of [4, 10, 14, 30]) {
      await t.test(`intensity ${intensity}`, () => {
        const box = record(point(0.2, 0.2), point(0.8, 0.8), intensity);
        const scale = blurImageScale([box]);
        const geometry = blurPatchGeometry(box, Math.ceil(612 * scale), Math.ceil(792 * scale), scale);
        assert.equal(geometry.radius, 8);
        assert.equal(geometry.x0, Math.max(0, geometry.sx - 24), "margin of three radii");
      });
    }
  });
});

describe("blurPatchGeometry", () => {
  test("strength gives the radius: twice the strength within 4..30, at least 8", async (t) => {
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
      await t.test(`intensity ${JSON.stringify(intensity)}`, () => {
        const geometry = blurPatchGeometry(record(point(0.4, 0.4), point(0.6, 0.6), intensity), WIDTH, HEIGHT);
        assert.equal(geometry.radius, radius);
      });
    }
  });

  test("box, margin of three radii, and the edges of the image", async (t) => {
    const cases = [
      {
        label: "inside the page, drawn from the lower right",
        record: record(point(0.6, 0.5), point(0.4, 0.25), 14),
        expected: { sx: 489, sy: 396, sw: 245, sh: 396, radius: 28, x0: 405, y0: 312, x1: 818, y1: 876 },
      },
      {
        label: "top-left corner: the source region starts at the image's edge",
        record: record(point(0, 0), point(0.1, 0.1), 14),
        expected: { sx: 0, sy: 0, sw: 123, sh: 159, radius: 28, x0: 0, y0: 0, x1: 207, y1: 243 },
      },
      {
        label: "bottom-right corner: the region ends at the image's edge",
        record: record(point(0.95, 0.95), point(1, 1), 4),
        expected: { sx: 1162, sy: 1504, sw: 62, sh: 80, radius: 8, x0: 1138, y0: 1480, x1: 1224, y1: 1584 },
      },
      {
        label: "a sliver still gives a patch of 2 by 2 pixels",
        record: record(point(0.5, 0.5), point(0.50001, 0.50001), 14),
        expected: { sx: 612, sy: 792, sw: 2, sh: 2, radius: 28, x0: 528, y0: 708, x1: 698, y1: 878 },
      },
    ];
    for (const { label, record: input, expected } of cases) {
      await t.test(label, () => {
        assert.deepEqual(blurPatchGeometry(input, WIDTH, HEIGHT), expected);
      });
    }
  });
});
