// Which finished strokes are worth keeping.
import { test } from "node:test";
import assert from "node:assert/strict";

import { isStorableStroke } from "../../../../web/src/engine/strokes/stroke-rules.js";
import { penRecord, point, twoPointRecord } from "../../../support/records.js";

test("stroke validity thresholds", async (t) => {
  const two = (dx) => twoPointRecord("line", { start: point(0, 0.5), end: point(dx, 0.5) });
  const cases = [
    { name: "pen with one point", record: penRecord({ points: [point(0, 0)] }), want: false },
    { name: "pen with two points", record: penRecord({ points: [point(0, 0), point(0, 0)] }), want: true },
    { name: "line exactly 0.002 long", record: two(0.002), want: false },
    { name: "line 0.0021 long", record: two(0.0021), want: true },
    {
      name: "ellipse dragged flat",
      record: twoPointRecord("ellipse", { start: point(0.1, 0.1), end: point(0.3, 0.1) }),
      want: true,
    },
  ];
  for (const { name, record, want } of cases) {
    await t.test(name, () => assert.equal(isStorableStroke(record), want));
  }
});
