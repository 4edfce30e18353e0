import { test } from "node:test";
import assert from "node:assert/strict";

import { shareAnnotations, snapshotAnnotations } from "../../web/src/annotations/records.js";

import {
  STORAGE_PREFIX,
  WebAnnotationStorage,
  parseStoredAnnotations,
  serializeAnnotations,
} from "../../web/src/annotations/draft-store.js";

/** A local storage stand-in that counts its calls and can refuse writes like a full storage. */
class FakeStorage {
  items = new Map();
  calls = 0;
  refuseWrites = false;
  getItem(key) {
    this.calls++;
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    this.calls++;
    if (this.refuseWrites) {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    }
    this.items.set(key, String(value));
  }
  removeItem(key) {
    this.calls++;
    this.items.delete(key);
  }
}

const sample = {
  2: [{ id: "b", type: "line", color: "#000000", opacity: 1, thicknessRatio: 0.003, start: { x: 0, y: 0 }, end: { x: 1, y: 1 } }],
  1: [
    { id: "a", type: "pen", color: "#ffd84d", opacity: 0.55, thicknessRatio: 0.005, smoothing: 0, points: [{ x: 0.1, y: 0.2 }, { x: 0.3, y: 0.4 }] },
    { id: "z", type: "mystery", extra: { kept: true } },
  ],
};

test("a saved draft reads back equal, under the prefixed key, in the stored form", () => {
  const storage = new FakeStorage();
  const store = new WebAnnotationStorage(storage);
  store.save("doc-1", sample);
  const text = storage.items.get(`${STORAGE_PREFIX}doc-1`);
  assert.ok(text.startsWith('{"version":2,"annotations":{"1":[{"id":"a","type":"pen","color"'), text);
  assert.ok(!/\s/.test(text));
  const loaded = store.load("doc-1");
  assert.deepEqual(loaded, sample);
  assert.deepEqual(Object.keys(loaded), ["1", "2"]);
  assert.deepEqual(Object.keys(loaded[1][0]), Object.keys(sample[1][0]));
});

test("page keys are written in ascending numeric order, leading zeros included", () => {
  const text = serializeAnnotations({ 10: [], "07": [], 2: [] });
  assert.equal(text, '{"version":2,"annotations":{"2":[],"07":[],"10":[]}}');
  assert.deepEqual(parseStoredAnnotations(text), { 2: [], "07": [], 10: [] });
});

test("an empty document identity neither reads nor writes nor removes", () => {
  const storage = new FakeStorage();
  const store = new WebAnnotationStorage(storage);
  assert.deepEqual(store.load(""), {});
  store.save("", sample);
  store.clear("");
  assert.equal(storage.calls, 0);
});

test("missing draft, clear, and a refused write", () => {
  const storage = new FakeStorage();
  const store = new WebAnnotationStorage(storage);
  assert.deepEqual(store.load("none"), {});
  store.save("doc", sample);
  storage.refuseWrites = true;
  assert.throws(() => store.save("doc", {}), { name: "QuotaExceededError" });
  assert.deepEqual(store.load("doc"), sample, "the earlier draft stays");
  store.clear("doc");
  assert.deepEqual(store.load("doc"), {});
});

test("reading is all or nothing", () => {
  const cases = [
    ["no value", null, {}],
    ["empty text", "", {}],
    ["not JSON", "{oops", {}],
    ["a JSON list", "[]", {}],
    ["version as text", '{"version":"2","annotations":{"1":[]}}', {}],
    ["version 3", '{"version":3,"annotations":{"1":[]}}', {}],
    ["a record without type", '{"version":2,"annotations":{"1":[{"id":"a"},{"id":"b","type":"pen"}]}}', {}],
    ["an id that is a number", '{"version":2,"annotations":{"1":[{"id":1,"type":"pen"}]}}', {}],
    ["a page key that is not digits", '{"version":2,"annotations":{"1":[],"x":[]}}', {}],
    ["a bare map", '{"3":[{"id":"a","type":"line"}]}', { 3: [{ id: "a", type: "line" }] }],
    ["an empty page list and a leading zero", '{"version":2,"annotations":{"01":[],"4":[]}}', { "01": [], 4: [] }],
  ];
  for (const [name, text, want] of cases) {
    assert.deepEqual(parseStoredAnnotations(text), want, name);
  }
});

test("a store cannot be made without a storage", () => {
  assert.throws(() => new WebAnnotationStorage(undefined), /armazenamento local/);
});

test("the stored form follows every change of frozen records, whose text is kept between writes", () => {
  const pen = (id, x) => ({ id, type: "pen", color: "#2563eb", opacity: 1, points: [{ x, y: 0.5 }, { x: x + 0.1, y: 0.6 }] });
  const expected = (map) => `{"version":2,"annotations":${JSON.stringify(map)}}`;
  let state = snapshotAnnotations({ 1: [pen("a", 0.1), pen("b", 0.2)], 2: [pen("c", 0.3)] });
  const steps = [
    ["first write", (map) => map],
    ["a stroke added at the end", (map) => ({ ...map, 1: [...map[1], pen("d", 0.4)] })],
    ["the first record replaced", (map) => ({ ...map, 1: [pen("a", 0.9), ...map[1].slice(1)] })],
    ["a record removed from the middle", (map) => ({ ...map, 1: [map[1][0], ...map[1].slice(2)] })],
    ["the same records in another order", (map) => ({ ...map, 1: [...map[1]].reverse() })],
    ["a page emptied and removed", (map) => ({ 1: map[1] })],
    ["a list with a hole and a plain record", (map) => ({ ...map, 3: [null, { id: "x", type: "pen" }] })],
  ];
  for (const [label, change] of steps) {
    state = snapshotAnnotations(change(state));
    const map = shareAnnotations(state);
    assert.equal(serializeAnnotations(map), expected(map), label);
  }
});
