import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { normalizeLinkUrl } from "../../../web/src/viewer/link-layer.js";

describe("link URL policy", () => {
  const cases = [
    { name: "https", raw: "https://example.test/a?b=1#c", expected: "https://example.test/a?b=1#c" },
    { name: "http gets its serialised form", raw: "http://example.test", expected: "http://example.test/" },
    { name: "mailto", raw: "mailto:pessoa@example.test?subject=Oi", expected: "mailto:pessoa@example.test?subject=Oi" },
    {
      name: "upper-case scheme and host are lowered",
      raw: "HTTPS://EXAMPLE.test/Caminho",
      expected: "https://example.test/Caminho",
    },
    {
      name: "white space at both ends is dropped",
      raw: "  \n https://example.test/x \t",
      expected: "https://example.test/x",
    },
    {
      name: "spaces inside are percent-encoded",
      raw: "https://example.test/a b",
      expected: "https://example.test/a%20b",
    },
    { name: "javascript: is blocked", raw: "javascript:alert(1)", expected: "" },
    { name: "javascript: hidden behind case and space is blocked", raw: " JavaScript:alert(1)", expected: "" },
    { name: "file: is blocked", raw: "file:///etc/passwd", expected: "" },
    { name: "ftp: is blocked", raw: "ftp://example.test/arquivo", expected: "" },
    { name: "data: is blocked", raw: "data:text/html,<b>x</b>", expected: "" },
    { name: "a bare file name is blocked", raw: "relatorio.pdf", expected: "" },
    { name: "a relative reference is blocked", raw: "../outro/arquivo.html", expected: "" },
    { name: "a scheme-relative reference is blocked", raw: "//example.test/x", expected: "" },
    { name: "empty", raw: "", expected: "" },
    { name: "only white space", raw: "   ", expected: "" },
    { name: "nothing", raw: undefined, expected: "" },
  ];
  for (const { name, raw, expected } of cases) {
    test(name, () => assert.equal(normalizeLinkUrl(raw), expected));
  }
});
