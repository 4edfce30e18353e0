// Records: ids, the record-map check, and copies that share nothing that can change.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  copyAnnotations,
  createId,
  isDocumentAnnotations,
  shareAnnotations,
  snapshotAnnotations,
} from "../../../web/src/engine/records.js";
import { AnnotationManager } from "../../../web/src/engine/annotation-engine.js";
import { highlighterRecord, penRecord, point, twoPointRecord } from "../../support/records.js";

test("createId gives distinct v4 UUIDs, and a time-based id without crypto", () => {
  const ids = new Set(Array.from({ length: 200 }, createId));
  assert.equal(ids.size, 200);
  for (const id of ids) {
    assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  }
  const crypto = Object.getOwnPropertyDescriptor(globalThis, "crypto");
  Object.defineProperty(globalThis, "crypto", { value: undefined, configurable: true });
  try {
    assert.match(createId(), /^\d+-0\.\d+/);
  } finally {
    Object.defineProperty(globalThis, "crypto", crypto);
  }
});

test("isDocumentAnnotations", async (t) => {
  const cases = [
    [{}, true],
    [{ 1: [] }, true],
    [{ 12: [{ id: "", type: "pen" }], "007": [{ id: "a", type: "mystery", extra: 1 }] }, true],
    [[], false],
    [null, false],
    ["{}", false],
    [{ a: [] }, false],
    [{ 1: {} }, false],
    [{ 1: [[]] }, false],
    [{ 1: [null] }, false],
    [{ 1: [{ id: 1, type: "pen" }] }, false],
    [{ 1: [{ id: "a" }] }, false],
  ];
  for (const [value, want] of cases) {
    await t.test(JSON.stringify(value), () => {
      assert.equal(isDocumentAnnotations(value), want);
    });
  }
});

test("copyAnnotations has JSON's effect and shares nothing that can change", () => {
  const source = {
    1: [
      {
        id: "a",
        type: "pen",
        gone: undefined,
        fn() {},
        bad: Number.NaN,
        inf: -Infinity,
        points: [{ x: 0.1, y: 0.2 }, undefined],
        unknown: { deep: [1] },
      },
    ],
    2: [],
  };
  const copy = copyAnnotations(source);
  assert.deepEqual(copy, {
    1: [{ id: "a", type: "pen", bad: null, inf: null, points: [{ x: 0.1, y: 0.2 }, null], unknown: { deep: [1] } }],
    2: [],
  });
  assert.deepEqual(copy, JSON.parse(JSON.stringify(source)));
  assert.equal(Object.keys(copy[1][0]).includes("gone"), false);
  assert.notEqual(copy[1], source[1]);
  assert.notEqual(copy[1][0], source[1][0]);
  // The caller's lists are its own; the records cannot be changed by anyone.
  copy[1].push(twoPointRecord("line", { id: "b" }));
  assert.equal(source[1].length, 1);
  assert.throws(() => {
    "use strict";
    copy[1][0].points[0].x = 9;
  }, TypeError);
  for (const missing of [undefined, null, [], "x", 3]) {
    assert.deepEqual(copyAnnotations(missing), {});
  }
});

test("a value nested 20,000 deep is copied whole, through the engine too, without overflowing the stack", () => {
  const depth = 20_000;
  const deep = JSON.parse(`${"[".repeat(depth)}1${"]".repeat(depth)}`);
  const record = { id: "d", type: "future", extra: deep };
  const depthOf = (value) => {
    let levels = 0;
    for (let item = value; Array.isArray(item); item = item[0]) {
      levels++;
    }
    return levels;
  };
  const copy = copyAnnotations({ 1: [record] });
  assert.equal(depthOf(copy[1][0].extra), depth);
  assert.notEqual(copy[1][0].extra, deep);
  assert.ok(Object.isFrozen(copy[1][0].extra[0][0]));
  const engine = new AnnotationManager({ onChange() {}, onHistoryChange() {} });
  engine.setDocument({ 1: [record] });
  engine.ensurePageAnnotations(1).push(twoPointRecord("line", { id: "n" }));
  engine.commit();
  engine.undo();
  assert.equal(depthOf(engine.getAll()[1][0].extra), depth);
});

test("a point shared by two fields stays shared, and a cycle is copied without looping", () => {
  const shared = point(0.1, 0.2);
  const copy = copyAnnotations({ 1: [highlighterRecord("highlighterLine", { id: "a", start: shared, end: shared })] });
  assert.equal(copy[1][0].start, copy[1][0].end);
  assert.deepEqual(copy[1][0].start, shared);
  const cyclic = { id: "c", type: "x" };
  cyclic.self = cyclic;
  const cycleCopy = copyAnnotations({ 1: [cyclic] });
  assert.equal(cycleCopy[1][0].self, cycleCopy[1][0]);
});

test("snapshots and shared copies keep states apart", () => {
  const live = copyAnnotations({ 1: [penRecord({ id: "a" })] });
  live[1].push(twoPointRecord("line", { id: "raw", start: point(0, 0) }));
  const state = snapshotAnnotations(live);
  assert.ok(Object.isFrozen(state) && Object.isFrozen(state[1]) && Object.isFrozen(state[1][1].start));
  // The record added without a copy was copied into the state, so changing it later changes no state.
  live[1][1].start.x = 0.5;
  assert.equal(state[1][1].start.x, 0);
  const again = shareAnnotations(state);
  again[1].pop();
  delete again[1];
  assert.equal(state[1].length, 2);
});
