// The parts of an opened file handed to the PDF library: it takes over (detaches) the buffer of a view
// that spans all of it, and the writers still need the file's bytes afterwards.
import assert from "node:assert/strict";
import { test } from "node:test";

import { createBytesRangeTransport, rangeForLibrary } from "../../../web/src/viewer/bytes-range-transport.js";

/** A stand-in for the library's transport base class: records what reaches its listener. */
class FakeTransport {
  delivered = [];
  constructor(length, initialData, progressiveDone) {
    Object.assign(this, { length, initialData, progressiveDone });
  }
  onDataRange(begin, chunk) {
    this.delivered.push({ begin, chunk });
  }
}

const bytes = (length) => Uint8Array.from({ length }, (_, index) => index % 251);

test("a range shares the file's buffer only when it cannot be taken over", async (t) => {
  const file = bytes(1000);
  const cases = [
    { name: "the whole file", begin: 0, end: 1000, shared: false },
    { name: "past the end, so the whole file", begin: 0, end: 5000, shared: false },
    { name: "the start", begin: 0, end: 100, shared: true },
    { name: "the middle", begin: 300, end: 700, shared: true },
    { name: "the end", begin: 900, end: 1000, shared: true },
  ];
  for (const { name, begin, end, shared } of cases) {
    await t.test(name, () => {
      const range = rangeForLibrary(file, begin, end);
      assert.deepEqual([...range], [...file.subarray(begin, end)]);
      assert.equal(range.buffer === file.buffer, shared);
      // What the library takes over whole must not be the file's own buffer.
      assert.ok(range.byteLength !== range.buffer.byteLength || range.buffer !== file.buffer);
    });
  }
});

test("the transport answers each request with its range, after the request, and nothing once aborted", async () => {
  const file = bytes(5_000_000);
  const transport = createBytesRangeTransport({ PDFDataRangeTransport: FakeTransport }, file);
  assert.equal(transport.length, 5_000_000);
  assert.equal(transport.progressiveDone, false, "a large file is read in ranges");
  assert.deepEqual([...transport.initialData.subarray(0, 4)], [0, 1, 2, 3]);

  transport.requestDataRange(4_500_000, 4_500_010);
  assert.deepEqual(transport.delivered, [], "answered later, once the library has registered the request");
  await Promise.resolve();
  assert.deepEqual(
    transport.delivered.map(({ begin, chunk }) => [begin, [...chunk]]),
    [[4_500_000, [...file.subarray(4_500_000, 4_500_010)]]],
  );

  transport.requestDataRange(0, 10);
  transport.abort();
  await Promise.resolve();
  assert.equal(transport.delivered.length, 1, "a cancelled load gets no more data");

  const smallFile = bytes(500);
  const small = createBytesRangeTransport({ PDFDataRangeTransport: FakeTransport }, smallFile);
  assert.equal(small.progressiveDone, true, "a small file is given whole at once");
  assert.notEqual(small.initialData.buffer, smallFile.buffer, "as a copy: the file's own buffer stays");
});
