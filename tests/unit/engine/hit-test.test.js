import { test } from "node:test";
import assert from "node:assert/strict";

import { hitsCommentMarker } from "../../../web/src/engine/comments/comment.js";
import { hitTestRecord } from "../../../web/src/engine/mark-types.js";
import { commentMarkerCenter } from "../../../web/src/engine/mark-style.js";
import { commentRecord, highlightRecord, penRecord, point, rect, twoPointRecord } from "../../support/records.js";

const P = point;
const ends = (type, start, end, extra = {}) =>
  twoPointRecord(type, { id: "r", color: "#ff0000", start, end, ...extra });

test("hit tests per record type", async (t) => {
  const line = ends("line", P(0.1, 0.1), P(0.5, 0.1));
  const outline = ends("rectangle", P(0.6, 0.2), P(0.2, 0.6));
  const filledRect = ends("filledRectangle", P(0.2, 0.2), P(0.6, 0.6));
  const ellipse = ends("ellipse", P(0.2, 0.2), P(0.6, 0.4)); // centre 0.4,0.3, radii 0.2, 0.1
  const filledEllipse = ends("filledEllipse", P(0.2, 0.2), P(0.6, 0.4));
  const pen = penRecord({ id: "p", thicknessRatio: 0.003, points: [P(0.1, 0.8), P(0.3, 0.8), P(0.3, 0.9)] });
  const highlight = highlightRecord({ id: "h", rects: [rect(0.1, 0.1, 0.2, 0.02)] });
  const comment = commentRecord({ id: "c", rects: [rect(0.1, 0.1, 0.2, 0.02), rect(0.1, 0.13, 0.1, 0.02)] });
  const cases = [
    ["line: near the shaft", line, P(0.3, 0.107), 0, true],
    ["line: beyond tolerance 0.008", line, P(0.3, 0.109), 0, false],
    ["line: thick stroke widens the reach (2.5 × ratio)", { ...line, thicknessRatio: 0.01 }, P(0.3, 0.124), 0, true],
    ["line: missing ratio reads as 0.003", { ...line, thicknessRatio: null }, P(0.3, 0.107), 0, true],
    ["arrow: heads count for nothing", ends("arrow", P(0.1, 0.1), P(0.5, 0.1)), P(0.49, 0.12), 0, false],
    ["line: extra tolerance (eraser radius)", line, P(0.3, 0.12), 0.0225, true],
    ["rectangle: on an edge", outline, P(0.4, 0.205), 0, true],
    ["rectangle: inside is not the outline", outline, P(0.4, 0.4), 0, false],
    ["rectangle: just outside a corner", outline, P(0.195, 0.195), 0, true],
    ["filled rectangle: inside", filledRect, P(0.4, 0.4), 0, true],
    ["filled rectangle: grown by tolerance", filledRect, P(0.607, 0.4), 0, true],
    ["filled rectangle: outside", filledRect, P(0.62, 0.4), 0, false],
    ["ellipse: on the outline", ellipse, P(0.6, 0.3), 0, true],
    ["ellipse: centre is not the outline", ellipse, P(0.4, 0.3), 0, false],
    ["filled ellipse: centre", filledEllipse, P(0.4, 0.3), 0, true],
    ["filled ellipse: a little outside (1.12)", filledEllipse, P(0.4 + 0.2 * 1.05, 0.3), 0, true],
    ["filled ellipse: reach ignores a big eraser", filledEllipse, P(0.4 + 0.2 * 1.1, 0.3), 0.5, false],
    [
      "ellipse dragged horizontally is found along its stroke",
      ends("ellipse", P(0.2, 0.5), P(0.6, 0.5)),
      P(0.3, 0.505),
      0,
      true,
    ],
    [
      "ellipse dragged vertically is found along its stroke",
      ends("filledEllipse", P(0.5, 0.2), P(0.5, 0.6)),
      P(0.505, 0.3),
      0,
      true,
    ],
    ["flat ellipse: not beyond its ends", ends("ellipse", P(0.2, 0.5), P(0.6, 0.5)), P(0.65, 0.5), 0, false],
    ["pen: near a segment", pen, P(0.2, 0.805), 0, true],
    ["pen: near the second segment", pen, P(0.305, 0.85), 0, true],
    ["pen: away", pen, P(0.2, 0.85), 0, false],
    ["pen: one point is never found", { ...pen, points: [P(0.1, 0.8)] }, P(0.1, 0.8), 0.1, false],
    ["highlight: inside a rect", highlight, P(0.2, 0.11), 0, true],
    ["highlight: grown by tolerance", highlight, P(0.305, 0.11), 0, true],
    ["highlight: away", highlight, P(0.2, 0.2), 0, false],
    ["comment: at the top-right of its last line", comment, P(0.2, 0.13), 0, true],
    ["comment: within 0.012 of the anchor", comment, P(0.2, 0.141), 0, true],
    ["comment: not at its first line's corner", comment, P(0.3, 0.1), 0, false],
    ["comment: eraser radius widens the reach", comment, P(0.2, 0.15), 0.0225, true],
    ["comment without rects", { id: "c", type: "comment" }, P(0, 0), 1, false],
    ["unknown type", { ...line, type: "mystery" }, P(0.3, 0.1), 1, false],
    ["line without end", { id: "x", type: "line", start: P(0.3, 0.1) }, P(0.3, 0.1), 1, false],
    ["pen with a bad point", { ...pen, points: [P(0.1, 0.8), { x: null, y: 1 }] }, P(0.1, 0.8), 1, false],
    ["not a record", null, P(0, 0), 1, false],
  ];
  for (const [name, record, spot, extra, want] of cases) {
    await t.test(name, () => assert.equal(hitTestRecord(record, spot, extra), want));
  }
});

test("default eraser (18 px on 600 × 800) reaches 0.0225 from a sample", () => {
  const radius = 18 / 800;
  const line = ends("line", P(0.1, 0.5), P(0.9, 0.5));
  assert.equal(hitTestRecord(line, P(0.5, 0.5 + 0.0224), radius), true);
  assert.equal(hitTestRecord(line, P(0.5, 0.5 + 0.0226), radius), false);
});

test("a comment's drawn marker is found at every page width, also where it is held inside the page", async (t) => {
  const atRightEdge = commentRecord({ id: "r", rects: [rect(0.7, 0.4, 0.3, 0.02)] });
  const atTopEdge = commentRecord({ id: "t", rects: [rect(0.2, 0, 0.2, 0.02)] });
  const inside = commentRecord({ id: "i", rects: [rect(0.2, 0.5, 0.2, 0.02)] });
  for (const [width, height] of [
    [300, 420],
    [600, 800],
    [749, 1000],
    [760, 1010],
    [1400, 1900],
  ]) {
    for (const record of [atRightEdge, atTopEdge, inside]) {
      await t.test(`${record.id} on a page ${width} px wide`, () => {
        const centre = commentMarkerCenter(record.rects[0], width, height);
        const at = (dx, dy) => P((centre.x + dx) / width, (centre.y + dy) / height);
        for (const [dx, dy] of [
          [0, 0],
          [8, 0],
          [-8, 0],
          [0, 8],
          [0, -8],
          [5, 5],
        ]) {
          assert.equal(hitsCommentMarker(record, at(dx, dy), width, height), true, `${dx},${dy} px from the centre`);
        }
        assert.equal(hitsCommentMarker(record, at(11, 0), width, height), false, "beyond the drawn disc");
        assert.equal(hitsCommentMarker(record, at(0, -11), width, height), false, "above the drawn disc");
      });
    }
  }
  await t.test("not a comment, no rectangles, or no page size", () => {
    const spot = P(0.99, 0.4);
    assert.equal(hitsCommentMarker({ ...atRightEdge, type: "highlight" }, spot, 600, 800), false);
    assert.equal(hitsCommentMarker({ ...atRightEdge, rects: [] }, spot, 600, 800), false);
    assert.equal(hitsCommentMarker(atRightEdge, spot, 0, 800), false);
  });
});
