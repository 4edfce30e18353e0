// The engine's record keeping and history, without pages: what the controller sees through its callbacks.
import { test } from "node:test";
import assert from "node:assert/strict";

import { AnnotationManager } from "../../../web/src/engine/annotation-engine.js";

const line = (id) => ({
  id,
  type: "line",
  color: "#000000",
  opacity: 1,
  thicknessRatio: 0.003,
  start: { x: 0.1, y: 0.5 },
  end: { x: 0.9, y: 0.5 },
});

function engineWithLog() {
  const log = { changes: [], history: [], order: [] };
  const engine = new AnnotationManager({
    onChange: (map) => {
      log.changes.push(map);
      log.order.push("change");
    },
    onHistoryChange: (state) => {
      log.history.push(state);
      log.order.push("history");
    },
  });
  return { engine, log };
}

/** Adds one record to a page through the store, as every tool does when a stroke ends. */
function addAndCommit(engine, pageNumber, record) {
  engine.store.add(pageNumber, record);
}

test("construction raises nothing; setDocument copies, resets history and raises no change", () => {
  const { engine, log } = engineWithLog();
  assert.deepEqual(log.order, []);
  const source = { 3: [line("a")] };
  engine.setDocument(source);
  source[3].push(line("b"));
  source[3][0].start.x = 0.7;
  assert.deepEqual(engine.getAll(), { 3: [line("a")] });
  assert.deepEqual(log.changes, []);
  assert.deepEqual(log.history, [{ canUndo: false, canRedo: false }]);
  engine.setDocument(undefined);
  assert.deepEqual(engine.getAll(), {});
});

test("what a receiver got stays as it was through later changes, and cannot change the engine", () => {
  const { engine, log } = engineWithLog();
  addAndCommit(engine, 1, line("a"));
  const first = log.changes[0];
  addAndCommit(engine, 1, line("b"));
  assert.equal(engine.eraseAt(1, { x: 0.5, y: 0.5 }), true);
  assert.deepEqual(first, { 1: [line("a")] });
  // The receiver may keep and rearrange its copy; the engine's records are not touched.
  first[1].length = 0;
  first[2] = [line("z")];
  assert.throws(() => {
    log.changes[1][1][0].start.x = 0;
  }, TypeError);
  // Erasing without a stroke commits nothing: undo goes back past "b" to the state the receiver emptied.
  engine.undo();
  assert.deepEqual(engine.getAll(), { 1: [line("a")] });
  const all = engine.getAll();
  all[1].pop();
  assert.equal(engine.getPageAnnotations(1).length, 1);
});

test("commits, undo and redo report in order and move through states", () => {
  const { engine, log } = engineWithLog();
  addAndCommit(engine, 1, line("a"));
  addAndCommit(engine, 2, line("b"));
  assert.deepEqual(log.order, ["change", "history", "change", "history"]);
  engine.undo();
  assert.deepEqual(log.changes.at(-1), { 1: [line("a")] });
  assert.deepEqual(log.history.at(-1), { canUndo: true, canRedo: true });
  engine.redo();
  assert.deepEqual(log.changes.at(-1), { 1: [line("a")], 2: [line("b")] });
  engine.undo();
  addAndCommit(engine, 1, line("c"));
  const changes = log.changes.length;
  engine.redo();
  assert.equal(log.changes.length, changes, "redo dropped by the new commit");
});

test("after 81 commits, 79 undos reach the oldest state kept", () => {
  const { engine, log } = engineWithLog();
  for (let i = 1; i <= 81; i++) {
    addAndCommit(engine, 1, line(`r${i}`));
  }
  for (let i = 0; i < 79; i++) {
    engine.undo();
  }
  assert.equal(engine.getPageAnnotations(1).length, 2);
  const changes = log.changes.length;
  engine.undo();
  assert.equal(log.changes.length, changes);
  assert.deepEqual(log.history.at(-1), { canUndo: false, canRedo: true });
});

test("eraseAt removes every record found, newest first, and the key of a page left empty", () => {
  const { engine } = engineWithLog();
  engine.setDocument({
    1: [line("a"), { id: "m", type: "mystery", start: { x: 0.5, y: 0.5 } }, line("b")],
    2: [line("c")],
  });
  assert.equal(engine.eraseAt(1, { x: 0.5, y: 0.5 }, 0.02), true);
  assert.deepEqual(
    engine.getPageAnnotations(1).map((r) => r.id),
    ["m"],
    "unknown types are never erased",
  );
  assert.equal(engine.eraseAt(2, { x: 0.5, y: 0.5 }, 0.02), true);
  assert.deepEqual(Object.keys(engine.getAll()), ["1"]);
  assert.equal(engine.eraseAt(5, { x: 0.5, y: 0.5 }, 0.02), false);
});

test("records under a key that is not a page's plain number are kept but belong to no page", () => {
  const { engine } = engineWithLog();
  engine.setDocument({ "01": [line("a")], 99: [line("far")] });
  assert.deepEqual(engine.getPageAnnotations(1), []);
  addAndCommit(engine, 1, line("b"));
  assert.deepEqual(Object.keys(engine.getAll()).sort(), ["01", "1", "99"]);
});

test("settings: partial updates keep other keys; the tool changes only through setTool", () => {
  const { engine } = engineWithLog();
  engine.setSettings({ color: "#123456", tool: "pen" });
  engine.setSettings({ thickness: 7 });
  const settings = engine.getSettings();
  assert.equal(settings.color, "#123456");
  assert.equal(settings.thickness, 7);
  assert.equal(settings.opacity, 0.55);
  assert.equal(engine.getTool(), "select");
  settings.color = "#000000";
  assert.equal(engine.getSettings().color, "#123456");
});
