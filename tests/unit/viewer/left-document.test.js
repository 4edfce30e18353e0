import assert from "node:assert/strict";
import { test } from "node:test";
import { LEFT_DOCUMENT_MAX_BYTES, LeftDocument } from "../../../web/src/viewer/left-document.js";

/** A loaded document as the viewer hands it over; only its file, size and task matter here. */
const loaded = (name, bytes = 1000) => ({
  file: { name },
  loadingTask: { name: `task of ${name}` },
  pdf: {},
  fileBytes: { byteLength: bytes },
  documentId: name,
});

test("one document is kept, taken back only for its very file, and handed out once", () => {
  const left = new LeftDocument();
  const alpha = loaded("alpha");
  const beta = loaded("beta");
  assert.deepEqual(left.keep(alpha), []);
  assert.equal(left.take({ name: "alpha" }), null, "another file of the same name is read anew");
  assert.deepEqual(left.keep(beta), [alpha.loadingTask], "the one kept before is the caller's to destroy");
  assert.equal(left.take(alpha.file), null);
  assert.equal(left.take(beta.file), beta);
  assert.equal(left.take(beta.file), null);
});

test("a file above the size limit is not kept", () => {
  const left = new LeftDocument();
  const small = loaded("small", LEFT_DOCUMENT_MAX_BYTES);
  const large = loaded("large", LEFT_DOCUMENT_MAX_BYTES + 1);
  left.keep(small);
  assert.deepEqual(left.keep(large), [small.loadingTask, large.loadingTask]);
  assert.equal(left.take(large.file), null);
});

test("a forgotten file, or a clear, lets the kept document go", () => {
  const left = new LeftDocument();
  const alpha = loaded("alpha");
  left.keep(alpha);
  assert.deepEqual(left.drop(loaded("beta").file), []);
  assert.deepEqual(left.drop(alpha.file), [alpha.loadingTask]);
  assert.equal(left.take(alpha.file), null);
  left.keep(alpha);
  assert.deepEqual(left.clear(), [alpha.loadingTask]);
  assert.deepEqual(left.clear(), []);
});
