// A text selection's rectangles in page space, and the records made from a selection.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  commentRecord,
  selectionGeometry,
  snapshotPageNumber,
  textHighlightRecord,
} from "../../../web/src/engine/text-selection.js";
import { commentRecord as commentFields, highlightRecord, rect } from "../../support/records.js";

const layer = { left: 100, top: 50, right: 500, bottom: 650, width: 400, height: 600 };
const box = (left, top, width, height) => ({ left, top, width, height });

test("selectionGeometry: page-space rectangles and the client box of the fragments kept", () => {
  const geometry = selectionGeometry([box(140, 110, 80, 12), box(225, 110, 40, 12), box(140, 130, 100, 12)], layer);
  assert.deepEqual(geometry.clientRect, { left: 140, top: 110, right: 265, bottom: 142, width: 125, height: 32 });
  // Two words of one line merge; the second line stays its own rectangle.
  assert.deepEqual(geometry.rects, [rect(0.1, 0.1, 0.3125, 0.02), rect(0.1, 0.1333333, 0.25, 0.02)]);
});

test("selectionGeometry: thin fragments and fragments off the layer do not count", async (t) => {
  const cases = [
    ["nothing selected", [], null],
    ["only fragments 1 px wide or high", [box(140, 110, 1, 12), box(140, 130, 30, 1)], null],
    ["a fragment on another page, below this layer", [box(140, 700, 50, 12)], null],
    ["the layer has no size", [box(140, 110, 50, 12)], null, { ...layer, width: 0 }],
  ];
  for (const [name, rects, expected, layerBox = layer] of cases) {
    await t.test(name, () => assert.equal(selectionGeometry(rects, layerBox), expected));
  }
  // A fragment touching the layer's bottom edge counts for the box, but lies off the page once converted.
  const touching = selectionGeometry([box(140, 110, 50, 12), box(140, 650, 50, 12)], layer);
  assert.equal(touching.rects.length, 1);
  assert.equal(touching.clientRect.bottom, 662);
  // Glyph boxes may overhang the page by a hundredth.
  const overhang = selectionGeometry([box(97, 110, 50, 12)], layer);
  assert.equal(overhang.rects[0].x, -0.0075);
});

const snapshot = {
  pageNumber: 2,
  rects: [rect(0.1, 0.2, 0.3, 0.02)],
  text: "  trecho  ",
  clientRect: {},
};

test("textHighlightRecord takes the appearance, or the highlighter's defaults", async (t) => {
  const cases = [
    ["given appearance", { color: "#00ff00", opacity: 0.7 }, "#00ff00", 0.7],
    ["no opacity", { color: "#00ff00" }, "#00ff00", 0.42],
    ["opacity not a number", { color: "#00ff00", opacity: Number.NaN }, "#00ff00", 0.42],
    ["empty colour, zero opacity", { color: "", opacity: 0 }, "#ffd84d", 0],
    ["no appearance", undefined, "#ffd84d", 0.42],
  ];
  for (const [name, appearance, color, opacity] of cases) {
    await t.test(name, () => {
      assert.deepEqual(textHighlightRecord(snapshot, appearance, "id-1"), {
        pageNumber: 2,
        record: highlightRecord({ id: "id-1", color, opacity, rects: snapshot.rects, text: "trecho" }),
      });
    });
  }
});

test("records are refused without a page, rectangles or comment text", async (t) => {
  const cases = [
    ["page 0", { ...snapshot, pageNumber: 0 }],
    ["page not a number", { ...snapshot, pageNumber: "x" }],
    ["page that makes no draft key", { ...snapshot, pageNumber: 1.5 }],
    ["no rectangles", { ...snapshot, rects: [] }],
    ["only unusable rectangles", { ...snapshot, rects: [rect(0.1, 0.1, 0, 0.1)] }],
    ["no snapshot", null],
  ];
  for (const [name, given] of cases) {
    await t.test(name, () => {
      assert.equal(textHighlightRecord(given, {}, "id"), null);
      assert.equal(commentRecord(given, "nota", "id", "2026-01-01T00:00:00.000Z"), null);
    });
  }
  await t.test("a comment of nothing but spaces, or none", () => {
    assert.equal(commentRecord(snapshot, "   \n ", "id", "t"), null);
    assert.equal(commentRecord(snapshot, undefined, "id", "t"), null);
  });
  assert.equal(snapshotPageNumber({ pageNumber: "3" }), 3);
});

test("commentRecord trims the comment and the passage and stamps its creation", () => {
  const made = commentRecord({ ...snapshot, text: undefined }, "  minha nota ", "c-1", "2026-05-04T03:02:01.000Z");
  assert.deepEqual(made, {
    pageNumber: 2,
    record: commentFields({
      id: "c-1",
      color: "#f59e0b",
      opacity: 1,
      rects: snapshot.rects,
      text: "",
      comment: "minha nota",
      createdAt: "2026-05-04T03:02:01.000Z",
    }),
  });
});
