import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { canvasBackingStore, clampPageNumber, mostVisiblePage } from "../../../web/src/viewer/page-layout.js";

describe("page number of a request", () => {
  const cases = [
    [0, 1],
    ["abc", 1],
    [undefined, 1],
    [null, 1],
    [99, 10],
    [-3, 1],
    ["4", 4],
    [7, 7],
    [Infinity, 10],
    [2.6, 2],
  ];
  for (const [input, expected] of cases) {
    test(`${String(input)} in a 10-page document is page ${expected}`, () =>
      assert.equal(clampPageNumber(input, 10), expected));
  }
});

describe("page canvas backing store", () => {
  const viewport = { width: 612.5, height: 792.3 };
  test("follows a ratio above 1 through a scale transform", () => {
    assert.deepEqual(canvasBackingStore(viewport, 1.5), {
      width: 918,
      height: 1188,
      transform: [1.5, 0, 0, 1.5, 0, 0],
    });
  });
  for (const ratio of [1, 0.75, undefined, 0]) {
    test(`never drops below CSS pixels (ratio ${ratio})`, () => {
      assert.deepEqual(canvasBackingStore(viewport, ratio), { width: 612, height: 792, transform: null });
    });
  }
});

describe("current page", () => {
  const page = (pageNumber, top, bottom) => ({ pageNumber, top, bottom });
  test("the page that shows most wins", () => {
    assert.equal(mostVisiblePage([page(1, -900, 50), page(2, 60, 1000), page(3, 1010, 1900)], 0, 800), 2);
  });
  test("between equal visible heights the lower page wins", () => {
    assert.equal(mostVisiblePage([page(1, -600, 400), page(2, 400, 1400)], 0, 800), 1);
    assert.equal(mostVisiblePage([page(4, -600, 400), page(5, 400, 1400)], 0, 800), 4);
  });
  test("when nothing shows, page 1", () => {
    assert.equal(mostVisiblePage([page(7, 900, 1000), page(8, 1000, 1100)], 0, 800), 1);
    assert.equal(mostVisiblePage([], 0, 800), 1);
  });
});
