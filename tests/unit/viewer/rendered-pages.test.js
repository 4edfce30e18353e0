import assert from "node:assert/strict";
import { test } from "node:test";
import { RenderedPages } from "../../../web/src/viewer/rendered-pages.js";

/** Scrolls through pages first..last one at a time, the way the render observer reports them. */
function scrollThrough(set, first, last, nearSpan = 2) {
  const released = [];
  for (let page = first; page <= last; page++) {
    set.setNear(page, true);
    if (page - nearSpan >= first) {
      set.setNear(page - nearSpan, false);
    }
    released.push(...set.add(page));
  }
  return released;
}

test("scrolling through a long document keeps only the near pages and the limit", () => {
  const set = new RenderedPages({ limit: 3 });
  const released = scrollThrough(set, 1, 50);
  // Pages 49 and 50 are near, the three before them retained: everything else was released once.
  assert.deepEqual(
    released,
    Array.from({ length: 45 }, (_, i) => i + 1),
  );
});

test("pages near the visible area are never released, however many", () => {
  const set = new RenderedPages({ limit: 1 });
  for (let page = 1; page <= 8; page++) {
    set.setNear(page, true);
    assert.deepEqual(set.add(page), [], `page ${page}`);
  }
});

test("the least recently approached far page goes first, and a page comes back after release", () => {
  const set = new RenderedPages({ limit: 2 });
  assert.deepEqual(set.add(1), []);
  assert.deepEqual(set.add(2), []);
  // Page 1 came near again (the user scrolled back) and left: it is now the more recent of the two.
  set.setNear(1, true);
  set.setNear(1, false);
  assert.deepEqual(set.add(3), [2]);
  assert.deepEqual(set.add(4), [1]);
  // A released page renders again when it comes back and counts as new.
  assert.deepEqual(set.add(2), [3]);
});

test("the page just rendered is kept even when it is far", () => {
  const set = new RenderedPages({ limit: 0 });
  assert.deepEqual(set.add(9), []);
  assert.deepEqual(set.add(10), [9]);
});

test("the page a jump goes to is kept while the pages passed on the way render, then as any other once there", () => {
  const set = new RenderedPages({ limit: 1 });
  set.keepDestination(10);
  // Rendered before the view moves, while it is still far.
  assert.deepEqual(set.add(10), []);
  // The view flies past pages 400 to 12; each renders as it passes and leaves.
  for (let page = 400; page > 11; page -= 97) {
    set.setNear(page, true);
    set.setNear(page, false);
    assert.ok(!set.add(page).includes(10), `page 10 kept through the render of page ${page}`);
  }
  // Arrived, then left behind: page 10 now goes like any far page.
  set.setNear(10, true);
  set.setNear(10, false);
  assert.deepEqual(set.add(11), [12, 10]);
});
