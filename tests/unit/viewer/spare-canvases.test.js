import assert from "node:assert/strict";
import { test } from "node:test";
import { SpareCanvases } from "../../../web/src/viewer/spare-canvases.js";

/** Stands in for a canvas element: the spares only look at the size of its backing store. */
const canvas = (width, height) => ({ width, height });

test("spare canvases are kept up to the limit and taken back only at their exact size", () => {
  const spares = new SpareCanvases({ limit: 2 });
  const letter = canvas(1224, 1584);
  const a4 = canvas(1190, 1684);
  assert.equal(spares.keep(letter), true);
  assert.equal(spares.keep(a4), true);
  const third = canvas(1224, 1584);
  assert.equal(spares.keep(third), false, "beyond the limit a canvas is the caller's to free");
  assert.deepEqual(third, canvas(1224, 1584), "a canvas not kept is left as it was");
  for (const [width, height, expected] of [
    [1224, 1585, null],
    [1225, 1584, null],
    [1190, 1684, a4],
    [1190, 1684, null],
    [1224, 1584, letter],
    [1224, 1584, null],
  ]) {
    assert.equal(spares.take(width, height), expected, `${width}x${height}`);
  }
});

test("a canvas without a backing store is not kept, and clearing frees every kept one", () => {
  const spares = new SpareCanvases({ limit: 3 });
  assert.equal(spares.keep(canvas(0, 0)), false);
  const kept = [canvas(800, 600), canvas(800, 600)];
  for (const each of kept) {
    assert.equal(spares.keep(each), true);
  }
  spares.clear();
  assert.deepEqual(kept, [canvas(0, 0), canvas(0, 0)]);
  assert.equal(spares.take(800, 600), null, "nothing is taken after clearing");
  assert.equal(spares.take(0, 0), null);
});
