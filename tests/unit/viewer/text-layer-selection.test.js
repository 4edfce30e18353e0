// Separators between text fragments and the cleaning of copied text.
import { test } from "node:test";
import assert from "node:assert/strict";

import {
  boxInLayerFrame,
  cleanCopiedText,
  inferTextSeparator,
  lineStartReaches,
} from "../../../web/src/viewer/text-layer-selection.js";

const fragment = (text, left, right, centerY, fontSize) => ({ text, left, right, centerY, fontSize });

test("inferTextSeparator: words, lines and fragments that carry their own white space", async (t) => {
  const cases = [
    ["12 px, 3 px apart: a word space", fragment("Hello", 0, 40, 10, 12), fragment("world", 43, 80, 10, 12), " "],
    ["12 px, 1 px apart: one word", fragment("Hel", 0, 40, 10, 12), fragment("lo", 41, 60, 10, 12), ""],
    ["gap 1.5 px, just over the limit 1.44", fragment("a", 0, 10, 10, 12), fragment("b", 11.5, 20, 10, 12), " "],
    [
      "sizes 10 and 30: centres 12 px apart are one line",
      fragment("a", 0, 10, 10, 10),
      fragment("b", 14, 20, 22, 30),
      " ",
    ],
    ["sizes 10 and 30: a 3.5 px gap is no space", fragment("a", 0, 10, 10, 10), fragment("b", 13.5, 20, 10, 30), ""],
    ["sizes 10 and 30: a 3.6 px gap is a space", fragment("a", 0, 10, 10, 10), fragment("b", 13.6, 20, 10, 30), " "],
    [
      "sizes 10 and 30: centres 12.5 px apart are two lines",
      fragment("a", 0, 10, 10, 10),
      fragment("b", 14, 20, 22.5, 30),
      "\n",
    ],
    ["10 px font, centres 5 px apart: a new line", fragment("a", 0, 10, 10, 10), fragment("b", 0, 10, 15, 10), "\n"],
    ["10 px font, centres 4 px apart: same line", fragment("a", 0, 10, 10, 10), fragment("b", 0, 10, 14, 10), ""],
    ["tiny font: the 2 px line limit holds", fragment("a", 0, 1, 10, 0), fragment("b", 5, 6, 12, 0), " "],
    ["next line starting left of the first", fragment("end", 300, 340, 10, 12), fragment("Start", 0, 40, 30, 12), "\n"],
    ["first ends with a space", fragment("Hello ", 0, 40, 10, 12), fragment("world", 60, 80, 10, 12), ""],
    [
      "next starts with a no-break space",
      fragment("Hello", 0, 40, 10, 12),
      fragment("\u00a0world", 60, 80, 10, 12),
      "",
    ],
    ["next starts with an ideographic space", fragment("a", 0, 10, 10, 12), fragment("\u3000b", 0, 10, 50, 12), ""],
    ["first ends with a thin space (U+2009)", fragment("a\u2009", 0, 10, 10, 12), fragment("b", 0, 10, 50, 12), ""],
    [
      "a zero-width space (U+200B) is not white space",
      fragment("a\u200b", 0, 10, 10, 12),
      fragment("b", 0, 10, 50, 12),
      "\n",
    ],
  ];
  for (const [name, current, next, expected] of cases) {
    await t.test(name, () => {
      assert.equal(inferTextSeparator(current, next), expected);
    });
  }
});

test("cleanCopiedText drops NUL characters and composes accents", () => {
  assert.equal(cleanCopiedText("caf\u0000e\u0301\u0000 ok"), "caf\u00e9 ok");
  assert.equal(cleanCopiedText("linha 1\nlinha 2"), "linha 1\nlinha 2");
  assert.equal(cleanCopiedText(""), "");
});

test("boxInLayerFrame turns a client box back into the unturned layer's frame", async (t) => {
  // A layer 200 wide and 100 high (unturned), placed at (10, 20) in the window; a word at x 30..70,
  // y 40..50 of it. Turned, the layer's client box and the word's client box turn with it.
  const word = { left: 30, right: 70, top: 40, bottom: 50 };
  const cases = [
    ["upright", 0, { left: 10, top: 20, right: 210, bottom: 120 }, { left: 40, right: 80, top: 60, bottom: 70 }],
    [
      "90: the layer's x runs down, its y to the left",
      90,
      { left: 10, top: 20, right: 110, bottom: 220 },
      { left: 110 - 50, right: 110 - 40, top: 20 + 30, bottom: 20 + 70 },
    ],
    [
      "180: both run backwards",
      180,
      { left: 10, top: 20, right: 210, bottom: 120 },
      { left: 210 - 70, right: 210 - 30, top: 120 - 50, bottom: 120 - 40 },
    ],
    [
      "270: the layer's x runs up, its y to the right",
      270,
      { left: 10, top: 20, right: 110, bottom: 220 },
      { left: 10 + 40, right: 10 + 50, top: 220 - 70, bottom: 220 - 30 },
    ],
  ];
  for (const [name, rotation, layerBox, client] of cases) {
    await t.test(name, () => assert.deepEqual(boxInLayerFrame(client, layerBox, rotation), word));
  }
});

test("lineStartReaches: a line's first fragment reaches into the free margin on its left", async (t) => {
  const line = (text, left, right, centerY, fontSize = 10) => fragment(text, left, right, centerY, fontSize);
  const cases = [
    ["a wide margin: three font sizes", [line("Texto", 100, 150, 20)], [true], [30]],
    ["near the layer's edge: up to the edge", [line("Texto", 12, 60, 20)], [true], [12]],
    ["not a line's start: nowhere", [line("a", 100, 150, 20), line("b", 153, 170, 20)], [true, false], [30, 0]],
    [
      "second column: up to the first column's text on the same line",
      [line("coluna", 40, 200, 20), line("um", 40, 90, 40), line("dois", 212, 260, 20)],
      [true, true, true],
      [30, 30, 12],
    ],
    [
      "text of another line on the left does not limit it",
      [line("acima", 0, 300, 5), line("linha", 100, 150, 20)],
      [true, true],
      [0, 30],
    ],
    ["overlapping text on the left: nowhere", [line("a", 40, 120, 20), line("b", 100, 150, 20)], [true, true], [30, 0]],
    ["no fragments", [], [], []],
  ];
  for (const [name, fragments, starts, expected] of cases) {
    await t.test(name, () => assert.deepEqual(lineStartReaches(fragments, starts), expected));
  }
});
