import { test } from "node:test";
import assert from "node:assert/strict";

import { AnnotationHistory, HISTORY_LIMIT } from "../../../web/src/engine/history.js";

test("undo and redo across commits", () => {
  const history = new AnnotationHistory({ initial: "s0" });
  assert.deepEqual([history.canUndo, history.canRedo, history.current], [false, false, "s0"]);
  assert.equal(history.undo(), null);
  assert.equal(history.redo(), null);
  history.record("s1");
  history.record("s2");
  assert.equal(history.undo(), "s1");
  assert.equal(history.undo(), "s0");
  assert.equal(history.undo(), null);
  assert.deepEqual([history.canUndo, history.canRedo], [false, true]);
  assert.equal(history.redo(), "s1");
  assert.equal(history.redo(), "s2");
  assert.equal(history.redo(), null);
  assert.equal(history.current, "s2");
});

test("a new commit after an undo drops redo", () => {
  const history = new AnnotationHistory({ initial: "s0" });
  history.record("s1");
  history.undo();
  history.record("s1b");
  assert.equal(history.canRedo, false);
  assert.equal(history.undo(), "s0");
  assert.equal(history.redo(), "s1b");
});

test("after 81 commits, 79 undos reach the oldest state kept and an 80th does nothing", () => {
  assert.equal(HISTORY_LIMIT, 80);
  const history = new AnnotationHistory({ initial: 0 });
  for (let i = 1; i <= 81; i++) {
    history.record(i);
  }
  for (let i = 0; i < 79; i++) {
    assert.notEqual(history.undo(), null);
  }
  assert.equal(history.current, 2);
  assert.equal(history.undo(), null);
  assert.equal(history.current, 2);
});

test("reset starts afresh", () => {
  const history = new AnnotationHistory({ initial: "a" });
  history.record("b");
  history.undo();
  history.reset("c");
  assert.deepEqual([history.canUndo, history.canRedo, history.current], [false, false, "c"]);
});
