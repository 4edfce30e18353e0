// The engine's text highlights and comments: adding, editing and removing them as the dialog does.
import { test } from "node:test";
import assert from "node:assert/strict";

import { AnnotationManager } from "../../web/src/engine/annotation-engine.js";

const ISO_UTC = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const rects = [{ x: 0.1, y: 0.2, width: 0.3, height: 0.02 }];
const snapshot = (pageNumber = 3) => ({ pageNumber, rects, text: " passagem ", clientRect: {} });

function engineWithLog() {
  const changes = [];
  const engine = new AnnotationManager({ onChange: (map) => changes.push(map) });
  return { engine, changes };
}

test("addComment and addTextHighlight append records to the snapshot's page, each one commit", () => {
  const { engine, changes } = engineWithLog();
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

test("refused operations change nothing and raise no change", () => {
  const { engine, changes } = engineWithLog();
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
    assert.equal(operation(), false, name);
  }
  assert.equal(changes.length, 2);
  assert.deepEqual(engine.getAll(), before);
});

test("updateComment replaces the record, stamps the edit and commits even when unchanged", () => {
  const { engine, changes } = engineWithLog();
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
  const { engine } = engineWithLog();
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
