// Separators between text fragments and the cleaning of copied text.
import { test } from "node:test";
import assert from "node:assert/strict";

import { cleanCopiedText, inferTextSeparator } from "../../web/src/pdf/text-layer-selection.js";

const fragment = (text, left, right, centerY, fontSize) => ({ text, left, right, centerY, fontSize });

test("inferTextSeparator: words, lines and fragments that carry their own white space", () => {
  const cases = [
    ["12 px, 3 px apart: a word space", fragment("Hello", 0, 40, 10, 12), fragment("world", 43, 80, 10, 12), " "],
    ["12 px, 1 px apart: one word", fragment("Hel", 0, 40, 10, 12), fragment("lo", 41, 60, 10, 12), ""],
    ["gap 1.5 px, just over the limit 1.44", fragment("a", 0, 10, 10, 12), fragment("b", 11.5, 20, 10, 12), " "],
    ["sizes 10 and 30: centres 12 px apart are one line", fragment("a", 0, 10, 10, 10), fragment("b", 14, 20, 22, 30), " "],
    ["sizes 10 and 30: a 3.5 px gap is no space", fragment("a", 0, 10, 10, 10), fragment("b", 13.5, 20, 10, 30), ""],
    ["sizes 10 and 30: a 3.6 px gap is a space", fragment("a", 0, 10, 10, 10), fragment("b", 13.6, 20, 10, 30), " "],
    ["sizes 10 and 30: centres 12.5 px apart are two lines", fragment("a", 0, 10, 10, 10), fragment("b", 14, 20, 22.5, 30), "\n"],
    ["10 px font, centres 5 px apart: a new line", fragment("a", 0, 10, 10, 10), fragment("b", 0, 10, 15, 10), "\n"],
    ["10 px font, centres 4 px apart: same line", fragment("a", 0, 10, 10, 10), fragment("b", 0, 10, 14, 10), ""],
    ["tiny font: the 2 px line limit holds", fragment("a", 0, 1, 10, 0), fragment("b", 5, 6, 12, 0), " "],
    ["next line starting left of the first", fragment("end", 300, 340, 10, 12), fragment("Start", 0, 40, 30, 12), "\n"],
    ["first ends with a space", fragment("Hello ", 0, 40, 10, 12), fragment("world", 60, 80, 10, 12), ""],
    ["next starts with a no-break space", fragment("Hello", 0, 40, 10, 12), fragment("\u00a0world", 60, 80, 10, 12), ""],
    ["next starts with an ideographic space", fragment("a", 0, 10, 10, 12), fragment("\u3000b", 0, 10, 50, 12), ""],
    ["first ends with a thin space (U+2009)", fragment("a\u2009", 0, 10, 10, 12), fragment("b", 0, 10, 50, 12), ""],
    ["a zero-width space (U+200B) is not white space", fragment("a\u200b", 0, 10, 10, 12), fragment("b", 0, 10, 50, 12), "\n"],
  ];
  for (const [name, current, next, expected] of cases) {
    assert.equal(inferTextSeparator(current, next), expected, name);
  }
});

test("cleanCopiedText drops NUL characters and composes accents", () => {
  assert.equal(cleanCopiedText("caf\u0000e\u0301\u0000 ok"), "caf\u00e9 ok");
  assert.equal(cleanCopiedText("linha 1\nlinha 2"), "linha 1\nlinha 2");
  assert.equal(cleanCopiedText(""), "");
});
