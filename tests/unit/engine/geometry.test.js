import { test } from "node:test";
import assert from "node:assert/strict";

import {
  DEFAULT_PROFILE,
  ellipseBoundaryDistance,
  normalizeHighlightRects,
  pointSegmentDistance,
  rectFromAnnotation,
  smoothPolyline,
} from "../../../web/src/engine/geometry.js";

const HIGHLIGHTER_PROFILE = { maxPasses: 5, baseSideWeight: 0.14, strengthSideWeight: 0.16 };

/** Seeded pseudo-random numbers so sweeps are repeatable. */
function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

test("pointSegmentDistance", async (t) => {
  const cases = [
    { name: "perpendicular foot inside", point: { x: 0.5, y: 1 }, start: { x: 0, y: 0 }, end: { x: 1, y: 0 }, want: 1 },
    {
      name: "beyond the end measures to the end",
      point: { x: 4, y: 4 },
      start: { x: 0, y: 0 },
      end: { x: 1, y: 0 },
      want: 5,
    },
    {
      name: "before the start measures to the start",
      point: { x: -3, y: 4 },
      start: { x: 0, y: 0 },
      end: { x: 1, y: 0 },
      want: 5,
    },
    { name: "zero-length segment", point: { x: 3, y: 4 }, start: { x: 0, y: 0 }, end: { x: 0, y: 0 }, want: 5 },
    { name: "on the segment", point: { x: 0.25, y: 0.25 }, start: { x: 0, y: 0 }, end: { x: 1, y: 1 }, want: 0 },
  ];
  for (const { name, point, start, end, want } of cases) {
    await t.test(name, () => {
      assert.ok(Math.abs(pointSegmentDistance(point, start, end) - want) < 1e-12);
    });
  }
});

test("ellipseBoundaryDistance", () => {
  const centre = { x: 0.5, y: 0.5 };
  assert.equal(ellipseBoundaryDistance({ x: 0.5, y: 0.5 }, centre, 0, 0.2), Infinity);
  assert.equal(ellipseBoundaryDistance({ x: 0.5, y: 0.5 }, centre, 0.2, -1), Infinity);
  assert.ok(Math.abs(ellipseBoundaryDistance({ x: 0.7, y: 0.5 }, centre, 0.2, 0.1)) < 1e-12, "on the boundary");
  // Centre: |0 - 1| × min radius.
  assert.ok(Math.abs(ellipseBoundaryDistance(centre, centre, 0.2, 0.1) - 0.1) < 1e-12);
});

test("smoothPolyline keeps copies, ends and length", async (t) => {
  const line = [
    { x: 0, y: 0 },
    { x: 0.5, y: 1 },
    { x: 1, y: 0 },
    { x: 1.5, y: 1 },
  ];
  await t.test("fewer than 3 points or no strength: an equal copy, never the input", () => {
    for (const [points, strength] of [
      [line.slice(0, 2), 1],
      [line, 0],
      [line, -1],
      [line, Number.NaN],
    ]) {
      const result = smoothPolyline(points, strength);
      assert.deepEqual(result, points);
      assert.notEqual(result, points);
      assert.notEqual(result[0], points[0]);
    }
  });
  await t.test("inner points move, ends stay, input unchanged", () => {
    const before = structuredClone(line);
    const result = smoothPolyline(line, 0.62);
    assert.deepEqual(line, before);
    assert.equal(result.length, line.length);
    assert.deepEqual(result[0], line[0]);
    assert.deepEqual(result.at(-1), line.at(-1));
    assert.notDeepEqual(result[1], line[1]);
  });
});

test("smoothPolyline passes and weights follow the profile", () => {
  // One spike: after the passes, the centre value equals the weights applied by hand.
  const spike = (n) => Array.from({ length: n }, (_, i) => ({ x: i, y: i === Math.floor(n / 2) ? 1 : 0 }));
  const byHand = (n, passes, side) => {
    let ys = spike(n).map((p) => p.y);
    for (let pass = 0; pass < passes; pass++) {
      ys = ys.map((y, i) => (i === 0 || i === n - 1 ? y : side * ys[i - 1] + (1 - 2 * side) * y + side * ys[i + 1]));
    }
    return ys;
  };
  const cases = [
    { name: "pen default 0.62: 3 passes, s 0.2468", strength: 0.62, profile: DEFAULT_PROFILE, passes: 3, side: 0.2468 },
    {
      name: "highlighter 0.68: 4 passes, s 0.2488",
      strength: 0.68,
      profile: HIGHLIGHTER_PROFILE,
      passes: 4,
      side: 0.2488,
    },
    { name: "strength 1 default: 4 passes, s 0.3", strength: 1, profile: DEFAULT_PROFILE, passes: 4, side: 0.3 },
    {
      name: "strength 1 highlighter: 5 passes, s 0.3",
      strength: 1,
      profile: HIGHLIGHTER_PROFILE,
      passes: 5,
      side: 0.3,
    },
    { name: "strength 5 is held to 1", strength: 5, profile: DEFAULT_PROFILE, passes: 4, side: 0.3 },
  ];
  for (const { name, strength, profile, passes, side } of cases) {
    const got = smoothPolyline(spike(11), strength, profile).map((p) => p.y);
    const want = byHand(11, passes, side);
    got.forEach((y, i) => assert.ok(Math.abs(y - want[i]) < 1e-12, `${name} at ${i}`));
  }
});

test("smoothing never carries a stroke outside the band its points lie in, whatever the strength", async (t) => {
  // A hand's zig-zag between y 0.40 and 0.41: a moving average can only pull it inwards.
  const zigzag = Array.from({ length: 40 }, (_, i) => ({ x: 0.1 + i * 0.01, y: i % 2 === 0 ? 0.4 : 0.41 }));
  const cases = [6, 1e9, Infinity, 1.0001, -3, Number.NaN, "0.5", null];
  for (const strength of cases) {
    await t.test(String(strength), () => {
      for (const profile of [DEFAULT_PROFILE, HIGHLIGHTER_PROFILE]) {
        const ys = smoothPolyline(zigzag, strength, profile).map((p) => p.y);
        assert.ok(
          Math.min(...ys) >= 0.4 - 1e-12 && Math.max(...ys) <= 0.41 + 1e-12,
          `${Math.min(...ys)}..${Math.max(...ys)}`,
        );
      }
    });
  }
  assert.deepEqual(smoothPolyline(zigzag, 6), smoothPolyline(zigzag, 1));
});

test("smoothPolyline sweep gives finite points", () => {
  const random = seededRandom(7);
  for (let run = 0; run < 200; run++) {
    const points = Array.from({ length: 3 + Math.floor(random() * 40) }, () => ({ x: random(), y: random() }));
    const result = smoothPolyline(points, random() * 1.2);
    assert.equal(result.length, points.length);
    assert.ok(result.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y)));
  }
});

test("normalizeHighlightRects", async (t) => {
  const cases = [
    { name: "empty list", input: [], want: [] },
    {
      name: "no area or not finite: dropped",
      input: [
        { x: 0.1, y: 0.1, width: 0, height: 0.02 },
        { x: 0.1, y: 0.1, width: 0.1, height: 0 },
        { x: Number.NaN, y: 0, width: 1, height: 1 },
        null,
      ],
      want: [],
    },
    {
      name: "overlapping fragments of one line become one with the line's full height",
      input: [
        { x: 0.1, y: 0.1, width: 0.2, height: 0.02 },
        { x: 0.25, y: 0.101, width: 0.2, height: 0.021 },
      ],
      want: [{ x: 0.1, y: 0.1, width: 0.35, height: 0.022 }],
    },
    {
      name: "a gap of at most 0.75 line heights is bridged",
      input: [
        { x: 0.1, y: 0.1, width: 0.1, height: 0.02 },
        { x: 0.215, y: 0.1, width: 0.1, height: 0.02 },
      ],
      want: [{ x: 0.1, y: 0.1, width: 0.215, height: 0.02 }],
    },
    {
      name: "a wider gap keeps two rectangles",
      input: [
        { x: 0.1, y: 0.1, width: 0.1, height: 0.02 },
        { x: 0.216, y: 0.1, width: 0.1, height: 0.02 },
      ],
      want: [
        { x: 0.1, y: 0.1, width: 0.1, height: 0.02 },
        { x: 0.216, y: 0.1, width: 0.1, height: 0.02 },
      ],
    },
    {
      name: "a taller shifted fragment overlapping 45 % joins and grows the line",
      input: [
        { x: 0.1, y: 0.1, width: 0.1, height: 0.02 },
        { x: 0.2, y: 0.111, width: 0.1, height: 0.03 },
      ],
      want: [{ x: 0.1, y: 0.1, width: 0.2, height: 0.041 }],
    },
    {
      name: "two text lines stay two, top to bottom then left to right",
      input: [
        { x: 0.5, y: 0.2, width: 0.1, height: 0.02 },
        { x: 0.3, y: 0.1, width: 0.1, height: 0.02 },
        { x: 0.1, y: 0.2, width: 0.1, height: 0.02 },
      ],
      want: [
        { x: 0.3, y: 0.1, width: 0.1, height: 0.02 },
        { x: 0.1, y: 0.2, width: 0.1, height: 0.02 },
        { x: 0.5, y: 0.2, width: 0.1, height: 0.02 },
      ],
    },
    {
      name: "values rounded to 7 decimals, halves away from zero",
      input: [{ x: 0.123456789, y: -0.000000049, width: 0.1, height: 0.012345678 }],
      want: [{ x: 0.1234568, y: 0, width: 0.1, height: 0.0123457 }],
    },
  ];
  for (const { name, input, want } of cases) {
    await t.test(name, () => {
      const before = structuredClone(input);
      const got = normalizeHighlightRects(input);
      assert.deepEqual(input, before, "input unchanged");
      assert.equal(got.length, want.length);
      got.forEach((rect, i) => {
        for (const key of ["x", "y", "width", "height"]) {
          assert.ok(Math.abs(rect[key] - want[i][key]) < 1e-9, `${key} of ${i}: ${rect[key]} vs ${want[i][key]}`);
          assert.ok(Object.is(rect[key], 0) || Math.abs(rect[key]) > 0, "no negative zero");
        }
      });
    });
  }
  await t.test("sweep: finite, positive, at most 7 decimals, ordered", () => {
    const random = seededRandom(11);
    for (let run = 0; run < 100; run++) {
      const input = Array.from({ length: Math.floor(random() * 12) }, () => ({
        x: random(),
        y: random(),
        width: random() * 0.3,
        height: 0.005 + random() * 0.03,
      }));
      const got = normalizeHighlightRects(input);
      for (const rect of got) {
        for (const value of Object.values(rect)) {
          assert.ok(Number.isFinite(value));
          assert.ok(Math.abs(value * 1e7 - Math.round(value * 1e7)) < 1e-6);
        }
        assert.ok(rect.width > 0 && rect.height > 0);
      }
      for (let i = 1; i < got.length; i++) {
        assert.ok(got[i - 1].y < got[i].y || (got[i - 1].y === got[i].y && got[i - 1].x <= got[i].x));
      }
    }
  });
});

test("rectFromAnnotation gives the same box whichever corner is start", async (t) => {
  const a = { x: 0.2, y: 0.7 };
  const b = { x: 0.6, y: 0.3 };
  const want = {
    left: 0.2,
    top: 0.3,
    width: 0.4,
    height: 0.4,
    x: 0.2 * 500,
    y: 0.3 * 800,
    pixelWidth: 0.4 * 500,
    pixelHeight: 0.4 * 800,
  };
  for (const record of [
    { start: a, end: b },
    { start: b, end: a },
    { start: { x: 0.2, y: 0.3 }, end: { x: 0.6, y: 0.7 } },
  ]) {
    await t.test(`from ${JSON.stringify(record.start)} to ${JSON.stringify(record.end)}`, () => {
      const got = rectFromAnnotation(record, 500, 800);
      for (const [key, value] of Object.entries(want)) {
        assert.ok(Math.abs(got[key] - value) < 1e-9, key);
      }
    });
  }
});
