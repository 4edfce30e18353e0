import assert from "node:assert/strict";
import { test } from "node:test";
import { documentIdentity } from "../../../web/src/viewer/identity.js";

const file = { name: "relatório.pdf", size: 2048, lastModified: 1700000000123 };

test("the library's first fingerprint is the identity", () => {
  assert.equal(
    documentIdentity(["000102030405060708090a0b0c0d0e0f", "ffeeddccbbaa99887766554433221100"], file),
    "000102030405060708090a0b0c0d0e0f",
  );
});

test("a marked copy is known by both fingerprints; without a second one, by the first", async (t) => {
  const cases = [
    [
      "copy",
      ["000102030405060708090a0b0c0d0e0f", "ffeeddccbbaa99887766554433221100"],
      true,
      "000102030405060708090a0b0c0d0e0f-ffeeddccbbaa99887766554433221100",
    ],
    [
      "copy without a second fingerprint",
      ["000102030405060708090a0b0c0d0e0f", null],
      true,
      "000102030405060708090a0b0c0d0e0f",
    ],
    [
      "changed source that is no copy",
      ["000102030405060708090a0b0c0d0e0f", "ffeeddccbbaa99887766554433221100"],
      false,
      "000102030405060708090a0b0c0d0e0f",
    ],
    ["copy without fingerprints", [], true, "relatório.pdf-2048-1700000000123"],
  ];
  for (const [name, fingerprints, markedCopy, want] of cases) {
    await t.test(name, () => {
      assert.equal(documentIdentity(fingerprints, file, markedCopy), want);
    });
  }
});

test("without a first fingerprint the file's name, size and modification time identify it", () => {
  for (const fingerprints of [undefined, null, [], [""], [null, "ffeeddccbbaa99887766554433221100"]]) {
    assert.equal(
      documentIdentity(fingerprints, file),
      "relatório.pdf-2048-1700000000123",
      JSON.stringify(fingerprints),
    );
  }
});
