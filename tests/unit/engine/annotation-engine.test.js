// The engine's record keeping and history, without pages: what the controller sees through its callbacks.
import { test } from "node:test";
import assert from "node:assert/strict";

import { AnnotationManager } from "../../../web/src/engine/annotation-engine.js";
import { point, rect, twoPointRecord } from "../../support/records.js";

const line = (id) => twoPointRecord("line", { id, start: point(0.1, 0.5), end: point(0.9, 0.5) });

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

// The engine's text highlights and comments: adding, editing and removing them as the dialog does.
const ISO_UTC = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const rects = [rect(0.1, 0.2, 0.3, 0.02)];
const snapshot = (pageNumber = 3) => ({ pageNumber, rects, text: " passagem ", clientRect: {} });

/** An engine that keeps every record map it reports. */
function engineWithChanges() {
  const changes = [];
  const engine = new AnnotationManager({ onChange: (map) => changes.push(map) });
  return { engine, changes };
}

test("addComment and addTextHighlight append records to the snapshot's page, each one commit", () => {
  const { engine, changes } = engineWithChanges();
  assert.equal(engine.addComment(snapshot(), "  primeira nota  "), true);
  assert.equal(engine.addTextHighlight(snapshot(), { color: "#123456" }), true);
  engine.setSettings({ color: "#abcdef", opacity: 0.3 });
  assert.equal(engine.addTextHighlight(snapshot(10)), true);
  assert.equal(changes.length, 3);
  const [comment, highlight] = engine.getAll()[3];
  assert.equal(comment.type, "comment");
  assert.equal(comment.comment, "primeira nota");
  assert.equal(comment.text, "passagem");
  assert.match(comment.createdAt, ISO_UTC);
  assert.equal(comment.updatedAt, undefined);
  assert.deepEqual({ color: highlight.color, opacity: highlight.opacity }, { color: "#123456", opacity: 0.42 });
  // Without an appearance the engine's own settings apply.
  assert.deepEqual(
    { color: engine.getAll()[10][0].color, opacity: engine.getAll()[10][0].opacity },
    { color: "#abcdef", opacity: 0.3 },
  );
});

test("refused operations change nothing and raise no change", async (t) => {
  const { engine, changes } = engineWithChanges();
  engine.addComment(snapshot(), "nota");
  engine.addTextHighlight(snapshot());
  const [comment, highlight] = engine.getAll()[3];
  const before = engine.getAll();
  const refusals = [
    ["a comment of spaces only", () => engine.addComment(snapshot(), "   ")],
    ["a comment on page 0", () => engine.addComment(snapshot(0), "nota")],
    ["a highlight without rectangles", () => engine.addTextHighlight({ ...snapshot(), rects: [] })],
    ["editing a text highlight", () => engine.updateComment(3, highlight.id, "nota")],
    ["editing with an empty text", () => engine.updateComment(3, comment.id, "  ")],
    ["editing on another page", () => engine.updateComment(4, comment.id, "nota")],
    ["editing an unknown id", () => engine.updateComment(3, "missing", "nota")],
    ["removing an unknown id", () => engine.deleteAnnotation(3, "missing")],
  ];
  for (const [name, operation] of refusals) {
    await t.test(name, () => assert.equal(operation(), false));
  }
  assert.equal(changes.length, 2);
  assert.deepEqual(engine.getAll(), before);
});

test("updateComment replaces the record, stamps the edit and commits even when unchanged", () => {
  const { engine, changes } = engineWithChanges();
  engine.addComment(snapshot(), "nota");
  const original = engine.getAll()[3][0];
  const received = changes[0];
  assert.equal(engine.updateComment(3, original.id, " nota "), true);
  assert.equal(changes.length, 2);
  const edited = engine.getAll()[3][0];
  assert.equal(edited.comment, "nota");
  assert.match(edited.updatedAt, ISO_UTC);
  assert.equal(edited.createdAt, original.createdAt);
  // What was handed out before the edit stays as it was.
  assert.equal(received[3][0].updatedAt, undefined);
  assert.ok(Object.isFrozen(edited));
  engine.undo();
  assert.equal(engine.getAll()[3][0].updatedAt, undefined);
});

test("deleteAnnotation removes a record of any type and the key of a page left empty", () => {
  const { engine } = engineWithChanges();
  engine.addComment(snapshot(), "nota");
  engine.addTextHighlight(snapshot());
  const [comment, highlight] = engine.getAll()[3];
  assert.equal(engine.deleteAnnotation(3, highlight.id), true);
  assert.deepEqual(engine.getAll(), { 3: [comment] });
  assert.equal(engine.deleteAnnotation("3", comment.id), true);
  assert.deepEqual(engine.getAll(), {});
  engine.undo();
  assert.deepEqual(engine.getAll(), { 3: [comment] });
});
