import { test } from "node:test";
import assert from "node:assert/strict";

import { smoothPolyline } from "../../../../web/src/engine/geometry.js";
import {
  bandSmoothing,
  bandWidth,
  bandWidthRatio,
  HIGHLIGHTER_PROFILE,
  hitsBand,
  isStorableBand,
} from "../../../../web/src/engine/highlighter/highlighter-stroke.js";
import { highlighterRecord, point } from "../../../support/records.js";

const P = point;
const near = (actual, expected, name) =>
  assert.ok(Math.abs(actual - expected) < 1e-9, `${name}: ${actual} against ${expected}`);

test("band width: made as a ratio of the page width, drawn never under 8 px", async (t) => {
  // [setting in px, page width when drawn, stored ratio]
  const made = [
    ["18 px on a page 600 px wide", 18, 600, 0.03],
    ["below 8 px is made 8 px", 5, 600, 8 / 600],
    ["0 reads as 18", 0, 600, 0.03],
    ["not a number reads as 18", "wide", 600, 0.03],
    ["a numeric text counts", "24", 600, 0.04],
  ];
  for (const [name, setting, cssWidth, ratio] of made) {
    await t.test(`made: ${name}`, () => near(bandWidthRatio(setting, cssWidth), ratio, name));
  }
  const drawn = [
    ["at the zoom it was made", { widthRatio: 0.03 }, 600, 18],
    ["at twice the zoom", { widthRatio: 0.03 }, 1200, 36],
    ["at a third of the zoom still 8", { widthRatio: 0.03 }, 200, 8],
    ["missing ratio reads as 0.02", {}, 600, 12],
    ["null ratio reads as 0.02", { widthRatio: null }, 1000, 20],
    ["0 ratio reads as 0.02", { widthRatio: 0 }, 1000, 20],
  ];
  for (const [name, record, cssWidth, width] of drawn) {
    await t.test(`drawn: ${name}`, () => near(bandWidth(record, cssWidth), width, name));
  }
});

test("free band smoothing: 0 or not a number counts as 0.68, with the highlighter's passes", async (t) => {
  assert.equal(bandSmoothing(0), 0.68);
  assert.equal(bandSmoothing(undefined), 0.68);
  assert.equal(bandSmoothing("x"), 0.68);
  assert.equal(bandSmoothing(0.9), 0.9);
  // A zigzag tells the number of passes: each pass pulls the inner points further towards the middle.
  const zigzag = [P(0, 0), P(0.1, 1), P(0.2, 0), P(0.3, 1), P(0.4, 0), P(0.5, 1), P(0.6, 0)];
  const passes = (count, side) => {
    let points = zigzag;
    for (let pass = 0; pass < count; pass++) {
      points = points.map((p, i) =>
        i === 0 || i === points.length - 1
          ? p
          : {
              x: side * points[i - 1].x + (1 - 2 * side) * p.x + side * points[i + 1].x,
              y: side * points[i - 1].y + (1 - 2 * side) * p.y + side * points[i + 1].y,
            },
      );
    }
    return points;
  };
  const cases = [
    ["0.68 gives 4 passes", 0.68, passes(4, 0.14 + 0.68 * 0.16)],
    ["0.9 gives 5 passes", 0.9, passes(5, 0.14 + 0.9 * 0.16)],
    ["1 gives 5 passes with side weight 0.3", 1, passes(5, 0.3)],
  ];
  for (const [name, strength, expected] of cases) {
    await t.test(name, () => {
      const actual = smoothPolyline(zigzag, strength, HIGHLIGHTER_PROFILE);
      actual.forEach((p, i) => {
        near(p.x, expected[i].x, `x of point ${i}`);
        near(p.y, expected[i].y, `y of point ${i}`);
      });
    });
  }
});

test("which finished bands are stored", async (t) => {
  const free = (points) => highlighterRecord("highlighterFree", { points });
  const straight = (start, end) => highlighterRecord("highlighterLine", { start, end });
  const cases = [
    ["free band of two points", free([P(0.1, 0.1), P(0.2, 0.1)]), true],
    ["free band of one point", free([P(0.1, 0.1)]), false],
    ["free band without points", { type: "highlighterFree" }, false],
    ["straight band exactly 0.002 long", straight(P(0, 0.5), P(0.002, 0.5)), false],
    ["straight band 0.0021 long", straight(P(0, 0.5), P(0.0021, 0.5)), true],
    ["straight band without end", { type: "highlighterLine", start: P(0, 0.5) }, false],
  ];
  for (const [name, record, expected] of cases) {
    await t.test(name, () => assert.equal(isStorableBand(record), expected));
  }
});

test("a band is found within the largest of half its width, 0.008 and the eraser's radius", async (t) => {
  const line = highlighterRecord("highlighterLine", { widthRatio: 0.0625, start: P(0.2, 0.5), end: P(0.6, 0.5) });
  const thin = { ...line, widthRatio: 0.01 };
  const free = highlighterRecord("highlighterFree", {
    widthRatio: 0.03,
    points: [P(0.1, 0.1), P(0.3, 0.1), P(0.3, 0.3)],
  });
  const cases = [
    ["on the centre line", line, P(0.4, 0.5), 0, true],
    ["at half the width", line, P(0.4, 0.53125), 0, true],
    ["beyond half the width", line, P(0.4, 0.532), 0, false],
    ["beyond an end", line, P(0.632, 0.5), 0, false],
    ["thin band: 0.008 at least", thin, P(0.4, 0.5079), 0, true],
    ["thin band: beyond 0.008", thin, P(0.4, 0.5081), 0, false],
    ["eraser radius larger than the band", thin, P(0.4, 0.52), 0.0225, true],
    ["missing width reads as 0.02: reach 0.01", { ...line, widthRatio: undefined }, P(0.4, 0.5099), 0, true],
    ["missing width: beyond 0.01", { ...line, widthRatio: undefined }, P(0.4, 0.5101), 0, false],
    ["free band: near its second segment", free, P(0.314, 0.2), 0, true],
    ["free band: away", free, P(0.2, 0.2), 0, false],
    ["free band of one point is never found", { ...free, points: [P(0.1, 0.1)] }, P(0.1, 0.1), 1, false],
    ["straight band without start is never found", { ...line, start: undefined }, P(0.6, 0.5), 1, false],
  ];
  for (const [name, record, spot, extra, expected] of cases) {
    await t.test(name, () => assert.equal(hitsBand(record, spot, extra), expected));
  }
});
