import { describe, test } from "node:test";
import assert from "node:assert/strict";

import { shareAnnotations, snapshotAnnotations } from "../../../../web/src/engine/records.js";

import {
  BACKUP_PREFIX,
  parseStoredAnnotations,
  readStoredDraft,
  serializeAnnotations,
  STORAGE_PREFIX,
  WebAnnotationStorage,
} from "../../../../web/src/engine/drafts/draft-store.js";
import { draftChanges, firstDraft } from "../../../support/draft-changes.js";
import { penRecord, point, twoPointRecord } from "../../../support/records.js";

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
  2: [twoPointRecord("line", { id: "b", start: point(0, 0), end: point(1, 1) })],
  1: [
    penRecord({ id: "a", color: "#ffd84d", opacity: 0.55, thicknessRatio: 0.005 }),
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

describe("reading salvages every readable page and record", () => {
  const line = '{"id":"l","type":"line","start":{"x":0.1,"y":0.2},"end":{"x":0.5,"y":0.2}}';
  const lineRecord = JSON.parse(line);
  const deep = `{"id":"d","type":"pen","extra":${"[".repeat(20_000)}${"]".repeat(20_000)}}`;
  const cases = [
    ["no value", null, {}, true],
    ["empty text", "", {}, true],
    ["the versioned wrapper", `{"version":2,"annotations":{"1":[${line}]}}`, { 1: [lineRecord] }, true],
    ["a bare map", `{"3":[${line}]}`, { 3: [lineRecord] }, true],
    [
      "an empty page list and a leading zero",
      '{"version":2,"annotations":{"01":[],"4":[]}}',
      { "01": [], 4: [] },
      true,
    ],
    [
      "a record with a number id",
      `{"version":2,"annotations":{"1":[${line},{"id":7,"type":"pen"}]}}`,
      { 1: [lineRecord] },
      false,
    ],
    ["a record without type", `{"version":2,"annotations":{"1":[{"id":"a"},${line}]}}`, { 1: [lineRecord] }, false],
    ["a page key 1.5", `{"version":2,"annotations":{"1":[${line}],"1.5":[${line}]}}`, { 1: [lineRecord] }, false],
    ["a page that is no list", `{"version":2,"annotations":{"1":[${line}],"2":{}}}`, { 1: [lineRecord] }, false],
    ["version 3", `{"version":3,"annotations":{"1":[${line}]}}`, { 1: [lineRecord] }, false],
    ["version as text", `{"version":"2","annotations":{"1":[${line}]}}`, { 1: [lineRecord] }, false],
    [
      "a wrapper member this version does not write",
      `{"version":2,"annotations":{"1":[${line}]},"more":1}`,
      { 1: [lineRecord] },
      false,
    ],
    [
      "truncated inside a later record",
      `{"version":2,"annotations":{"1":[${line},{"id":"p","type":"pen","poi`,
      { 1: [lineRecord] },
      false,
    ],
    [
      "truncated inside a string with a bracket",
      `{"version":2,"annotations":{"1":[${line}],"2":[{"id":"x]}`,
      { 1: [lineRecord] },
      false,
    ],
    ["truncated before any record closes", '{"version":2,"annotations":{"1":[{"id":"a"', {}, false],
    ["not JSON at all", "{oops", {}, false],
    ["a JSON list", "[]", {}, false],
    ["a record nested 20,000 deep", `{"version":2,"annotations":{"1":[${line},${deep}]}}`, { 1: [lineRecord] }, false],
  ];
  for (const [name, text, annotations, complete] of cases) {
    test(name, () => {
      assert.deepEqual(readStoredDraft(text), { annotations, complete });
      assert.deepEqual(parseStoredAnnotations(text), annotations);
    });
  }
});

describe("a draft not read whole", () => {
  const id = "doc";
  const bad = `{"version":2,"annotations":{"1":[{"id":"a","type":"line"},{"id":7,"type":"pen"}]}}`;
  const backup = (n = 1) => `${BACKUP_PREFIX}${id}${n === 1 ? "" : `:${n}`}`;

  test("is kept untouched under its own backup key, which later saves never touch", () => {
    const storage = new FakeStorage();
    storage.items.set(STORAGE_PREFIX + id, bad);
    const store = new WebAnnotationStorage(storage);
    assert.deepEqual(store.readDraft(id), { annotations: { 1: [{ id: "a", type: "line" }] }, complete: false });
    assert.equal(storage.items.get(backup()), bad);
    store.save(id, {
      1: [
        { id: "a", type: "line" },
        { id: "b", type: "pen" },
      ],
    });
    store.save(id, {});
    assert.equal(storage.items.get(backup()), bad);
    // Reading the same unreadable text again writes no second backup.
    storage.items.set(STORAGE_PREFIX + id, bad);
    store.readDraft(id);
    assert.equal(storage.items.get(backup(2)), undefined);
    // Another unreadable draft of the same document gets a key of its own.
    const other = bad.replace('"a"', '"c"');
    storage.items.set(STORAGE_PREFIX + id, other);
    store.readDraft(id);
    assert.equal(storage.items.get(backup()), bad);
    assert.equal(storage.items.get(backup(2)), other);
  });

  test("stays in place while its backup cannot be written: saves fail until it can", () => {
    const storage = new FakeStorage();
    storage.items.set(STORAGE_PREFIX + id, bad);
    const store = new WebAnnotationStorage(storage);
    storage.refuseWrites = true;
    assert.equal(store.readDraft(id).complete, false);
    assert.throws(() => store.save(id, {}), { name: "QuotaExceededError" });
    assert.equal(storage.items.get(STORAGE_PREFIX + id), bad);
    assert.equal(store.isDraftStored(id), false);
    store.clear(id);
    assert.equal(storage.items.get(STORAGE_PREFIX + id), bad, "a discard does not remove the only copy");
    storage.refuseWrites = false;
    store.save(id, { 2: [] });
    assert.equal(store.isDraftStored(id), true);
    assert.equal(storage.items.get(backup()), bad);
    assert.deepEqual(store.load(id), { 2: [] });
  });
});

test("isDraftStored follows the latest write of each document", () => {
  const storage = new FakeStorage();
  const store = new WebAnnotationStorage(storage);
  assert.equal(store.isDraftStored("a"), true, "nothing to store yet");
  store.save("a", sample);
  storage.refuseWrites = true;
  assert.throws(() => store.save("a", {}));
  assert.equal(store.isDraftStored("a"), false);
  assert.equal(store.isDraftStored("b"), true);
  storage.refuseWrites = false;
  store.save("a", {});
  assert.equal(store.isDraftStored("a"), true);
});

describe("queued drafts", () => {
  const key = STORAGE_PREFIX + "a";
  const later = { 1: [{ id: "later", type: "line" }] };

  test("several queues of a document cost one write of the latest records, at the flush", () => {
    const storage = new FakeStorage();
    const store = new WebAnnotationStorage(storage);
    store.save("a", sample);
    store.queue("a", {});
    store.queue("a", later);
    store.queue("", later);
    assert.equal(storage.items.get(key), serializeAnnotations(sample), "nothing written before the flush");
    assert.equal(store.isDraftStored("a"), false, "the latest records are in no store yet");
    assert.equal(store.isDraftStored("b"), true);
    const writesBefore = storage.calls;
    assert.deepEqual(store.flush(), { written: ["a"], failed: [] });
    assert.equal(storage.items.get(key), serializeAnnotations(later));
    assert.equal(storage.calls - writesBefore, 1);
    assert.equal(store.isDraftStored("a"), true);
    assert.deepEqual(store.flush(), { written: [], failed: [] }, "a second flush writes nothing");
  });

  test("a refused write is reported per document, keeps the earlier draft, and counts as not stored", () => {
    const storage = new FakeStorage();
    const store = new WebAnnotationStorage(storage);
    store.save("a", sample);
    store.queue("a", later);
    store.queue("b", later);
    storage.refuseWrites = true;
    const { written, failed } = store.flush();
    assert.deepEqual(written, []);
    assert.deepEqual(
      failed.map(({ documentId }) => documentId),
      ["a", "b"],
    );
    assert.equal(failed[0].error.name, "QuotaExceededError");
    assert.equal(storage.items.get(key), serializeAnnotations(sample));
    assert.equal(store.isDraftStored("a"), false);
    storage.refuseWrites = false;
    assert.deepEqual(store.flush(), { written: [], failed: [] }, "the failed records are not retried by themselves");
    assert.equal(store.isDraftStored("a"), false, "until the next change is written");
  });

  test("a read gives the queued records, a clear or a save drops them", () => {
    const storage = new FakeStorage();
    const store = new WebAnnotationStorage(storage);
    store.queue("a", later);
    assert.deepEqual(store.load("a"), later);
    assert.equal(store.isDraftStored("a"), true);

    store.queue("a", sample);
    store.clear("a");
    assert.deepEqual(store.flush(), { written: [], failed: [] });
    assert.equal(storage.items.has(key), false, "a discarded draft does not come back");

    store.queue("a", sample);
    store.save("a", later);
    store.flush();
    assert.deepEqual(store.load("a"), later);
  });
});

test("without a local storage, drafts live in memory", async (t) => {
  for (const storage of [undefined, null]) {
    await t.test(String(storage), () => {
      const store = new WebAnnotationStorage(storage);
      assert.equal(store.persistent, false);
      store.save("doc", sample);
      assert.deepEqual(store.load("doc"), sample);
      store.clear("doc");
      assert.deepEqual(store.load("doc"), {});
    });
  }
  assert.equal(new WebAnnotationStorage(new FakeStorage()).persistent, true);
});

test("the stored form follows every change of frozen records, whose text is kept between writes", async (t) => {
  const expected = (map) => `{"version":2,"annotations":${JSON.stringify(map)}}`;
  let state = snapshotAnnotations(firstDraft());
  // Each step starts from the state the one before it left.
  for (const [label, change] of draftChanges) {
    await t.test(label, () => {
      state = snapshotAnnotations(change(state));
      const map = shareAnnotations(state);
      assert.equal(serializeAnnotations(map), expected(map));
    });
  }
});

test("records that are not frozen are written as they are now, even when changed in place", () => {
  const record = penRecord({ id: "a", points: [point(0.1, 0.2)] });
  const map = { 1: [record] };
  assert.equal(serializeAnnotations(map), `{"version":2,"annotations":${JSON.stringify(map)}}`);
  record.points.push(point(0.3, 0.4));
  assert.equal(serializeAnnotations(map), `{"version":2,"annotations":${JSON.stringify(map)}}`);
});
