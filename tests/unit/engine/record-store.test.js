// The engine's record store: every operation changes the live records and the history together and
// reports once; operations that find nothing change nothing (and keep what can be redone); what the
// store keeps or hands out is a copy no holder can change for another.
import { test } from "node:test";
import assert from "node:assert/strict";

import { RecordStore } from "../../../web/src/engine/record-store.js";
import { commentRecord, point, twoPointRecord } from "../../support/records.js";

const line = (id, x = 0.1) => twoPointRecord("line", { id, start: point(x, 0.5), end: point(0.9, 0.5) });
const comment = (id, text) => commentRecord({ id, comment: text, rects: [] });
const byId = (id) => (record) => record.id === id;

function storeWithLog(start) {
  const reports = [];
  const store = new RecordStore({ onChange: (change) => reports.push(change) });
  store.reset(start);
  return { store, reports };
}

/**
 * Each case starts from `start`, runs `act` and checks the live records, the reports it caused, what
 * can be undone and redone, and what `act` answered.
 */
const CASES = [
  {
    name: "add appends to the page's list",
    start: { 1: [line("a")] },
    act: (store) => store.add(1, line("b")),
    records: { 1: [line("a"), line("b")] },
    reports: 1,
    canUndo: true,
  },
  {
    name: "add to a page without records creates its list",
    start: {},
    act: (store) => store.add(4, line("a")),
    records: { 4: [line("a")] },
    reports: 1,
    canUndo: true,
  },
  {
    name: "replace swaps the record that matches",
    start: { 2: [comment("c", "antes"), comment("d", "outro")] },
    act: (store) => store.replace(2, byId("c"), (record) => ({ ...record, comment: "depois" })),
    answer: true,
    records: { 2: [comment("c", "depois"), comment("d", "outro")] },
    reports: 1,
    canUndo: true,
  },
  {
    name: "replace that finds nothing changes nothing",
    start: { 2: [comment("c", "antes")] },
    act: (store) => store.replace(2, byId("x"), (record) => ({ ...record, comment: "depois" })),
    answer: false,
    records: { 2: [comment("c", "antes")] },
    reports: 0,
    canUndo: false,
  },
  {
    name: "replace that gives the same record back is no change",
    start: { 2: [comment("c", "antes")] },
    act: (store) => store.replace(2, byId("c"), (record) => record),
    answer: false,
    records: { 2: [comment("c", "antes")] },
    reports: 0,
    canUndo: false,
  },
  {
    name: "remove takes the first record that matches",
    start: { 1: [line("a"), line("b"), line("a", 0.3)] },
    act: (store) => store.remove(1, byId("a")),
    answer: true,
    records: { 1: [line("b"), line("a", 0.3)] },
    reports: 1,
    canUndo: true,
  },
  {
    name: "remove of a page's last record removes the page's key",
    start: { 1: [line("a")], 2: [line("b")] },
    act: (store) => store.remove(1, byId("a")),
    answer: true,
    records: { 2: [line("b")] },
    reports: 1,
    canUndo: true,
  },
  {
    name: "remove that finds nothing changes nothing",
    start: { 1: [line("a")] },
    act: (store) => store.remove(3, byId("a")),
    answer: false,
    records: { 1: [line("a")] },
    reports: 0,
    canUndo: false,
  },
  {
    name: "removals not committed show at once, unreported, and a commit records them as one change",
    start: { 1: [line("a"), line("b"), line("c")] },
    act: (store) => {
      const first = store.removeUncommitted(1, (record) => record.id !== "b");
      const again = store.removeUncommitted(1, byId("a"));
      assert.deepEqual(store.getAll(), { 1: [line("b")] });
      store.commit();
      return [first, again];
    },
    answer: [true, false],
    records: { 1: [line("b")] },
    reports: 1,
    canUndo: true,
  },
  {
    name: "removals not committed are given back by discardUncommitted",
    start: { 1: [line("a")] },
    act: (store) => {
      store.removeUncommitted(1, byId("a"));
      store.discardUncommitted();
    },
    records: { 1: [line("a")] },
    reports: 0,
    canUndo: false,
  },
  {
    name: "undo and redo move through the states, each reporting once",
    start: {},
    act: (store) => {
      store.add(1, line("a"));
      store.add(1, line("b"));
      return [store.undo(), store.undo(), store.undo(), store.redo()];
    },
    answer: [true, true, false, true],
    records: { 1: [line("a")] },
    reports: 5,
    canUndo: true,
    canRedo: true,
  },
  {
    name: "a change after an undo drops what could be redone",
    start: {},
    act: (store) => {
      store.add(1, line("a"));
      store.undo();
      store.add(2, line("b"));
      return store.redo();
    },
    answer: false,
    records: { 2: [line("b")] },
    reports: 3,
    canUndo: true,
  },
  {
    name: "an operation that finds nothing after an undo keeps what can be redone",
    start: {},
    act: (store) => {
      store.add(1, line("a"));
      store.undo();
      store.remove(1, byId("a"));
      store.replace(1, byId("a"), (record) => ({ ...record }));
    },
    records: {},
    reports: 2,
    canRedo: true,
  },
  {
    name: "reset starts afresh and reports nothing",
    start: {},
    act: (store) => {
      store.add(1, line("a"));
      store.reset({ 7: [line("z")] });
    },
    records: { 7: [line("z")] },
    reports: 1,
  },
];

test("record store operations", async (t) => {
  for (const { name, start, act, answer, records, reports, canUndo = false, canRedo = false } of CASES) {
    await t.test(name, () => {
      const { store, reports: log } = storeWithLog(start);
      const answered = act(store);
      assert.deepEqual(answered, answer);
      assert.deepEqual(store.getAll(), records);
      assert.equal(log.length, reports);
      assert.deepEqual([store.canUndo, store.canRedo], [canUndo, canRedo]);
    });
  }
});

test("a report names the state before and after the change", () => {
  const { store, reports } = storeWithLog({ 1: [line("a")] });
  store.add(2, line("b"));
  store.undo();
  assert.deepEqual(
    reports.map(({ before, after }) => [before, after]),
    [
      [{ 1: [line("a")] }, { 1: [line("a")], 2: [line("b")] }],
      [{ 1: [line("a")], 2: [line("b")] }, { 1: [line("a")] }],
    ],
  );
});

test("what the store keeps and hands out is not shared with any holder", async (t) => {
  await t.test("a record added stays as it was when the caller changes its object", () => {
    const { store } = storeWithLog({});
    const record = line("a");
    store.add(1, record);
    record.start.x = 0.7;
    record.extra = true;
    assert.deepEqual(store.getAll(), { 1: [line("a")] });
  });

  await t.test("a map given to reset is copied as JSON would write and read it", () => {
    const source = { 1: [{ ...line("a"), note: undefined, width: Number.NaN }], extra: undefined };
    const { store } = storeWithLog(source);
    source[1][0].start.x = 0.7;
    source[1].push(line("b"));
    assert.deepEqual(store.getAll(), { 1: [{ ...line("a"), width: null }] });
  });

  await t.test("the lists of getAll and of a report are the holder's own; the records cannot change", () => {
    const { store, reports } = storeWithLog({});
    store.add(1, line("a"));
    const all = store.getAll();
    all[1].push(line("z"));
    all[2] = [line("y")];
    assert.throws(() => {
      reports[0].after[1][0].start.x = 0;
    }, TypeError);
    assert.throws(() => {
      store.getAll()[1][0].id = "b";
    }, TypeError);
    assert.throws(() => {
      reports[0].after[1].push(line("w"));
    }, TypeError);
    assert.deepEqual(store.getAll(), { 1: [line("a")] });
  });

  await t.test("history states keep what they held through later changes of the live lists", () => {
    const { store } = storeWithLog({});
    store.add(1, line("a"));
    store.ensurePage(1).push(line("b"));
    store.ensurePage(2).push(line("c"));
    store.undo();
    assert.deepEqual(store.getAll(), {});
    store.redo();
    assert.deepEqual(store.getAll(), { 1: [line("a")] });
  });
});
