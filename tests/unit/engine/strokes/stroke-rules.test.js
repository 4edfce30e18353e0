// Which finished strokes are worth keeping.
import { test } from "node:test";
import assert from "node:assert/strict";

import { isStorableStroke } from "../../../../web/src/engine/strokes/stroke-rules.js";

test("stroke validity thresholds", async (t) => {
  const two = (dx) => ({ type: "line", start: { x: 0, y: 0.5 }, end: { x: dx, y: 0.5 } });
  const cases = [
    { name: "pen with one point", record: { type: "pen", points: [{ x: 0, y: 0 }] }, want: false },
    {
      name: "pen with two points",
      record: {
        type: "pen",
        points: [
          { x: 0, y: 0 },
          { x: 0, y: 0 },
        ],
      },
      want: true,
    },
    { name: "line exactly 0.002 long", record: two(0.002), want: false },
    { name: "line 0.0021 long", record: two(0.0021), want: true },
    {
      name: "ellipse dragged flat",
      record: { type: "ellipse", start: { x: 0.1, y: 0.1 }, end: { x: 0.3, y: 0.1 } },
      want: true,
    },
  ];
  for (const { name, record, want } of cases) {
    await t.test(name, () => assert.equal(isStorableStroke(record), want));
  }
});
