// Hands the PDF library the parts of an opened file's bytes that it asks for. The worker then reads
// the cross-reference table and the objects of the pages it shows, instead of receiving a copy of the
// whole file: a 100 MB scan is neither copied nor sent across whole before its first page shows.

/**
 * The first part of the file, given at once: the whole of most files, so that their pages cost no
 * round trips to ask for data; of a larger one its header and first pages.
 */
const INITIAL_BYTES = 4 * 1024 * 1024;
/** The parts the worker asks for later: few requests per page of a scan, little copied beyond it. */
export const RANGE_CHUNK_BYTES = 1024 * 1024;

/**
 * A range of the bytes that the library may take over. It hands over (detaches) the buffer of a view
 * that spans all of it, so such a range is copied; any smaller view is copied by the library itself.
 * @param {Uint8Array} bytes
 * @param {number} begin
 * @param {number} end
 * @returns {Uint8Array}
 */
export function rangeForLibrary(bytes, begin, end) {
  const range = bytes.subarray(begin, end);
  return range.byteLength === range.buffer.byteLength ? range.slice() : range;
}

/**
 * @param {any} pdfjs the PDF library (its `PDFDataRangeTransport`)
 * @param {Uint8Array} bytes the file's bytes; never altered nor handed over
 * @returns {any} a range transport for `getDocument({ range })`
 */
export function createBytesRangeTransport(pdfjs, bytes) {
  class BytesRangeTransport extends pdfjs.PDFDataRangeTransport {
    #aborted = false;

    /** @param {number} begin @param {number} end */
    requestDataRange(begin, end) {
      const chunk = rangeForLibrary(bytes, begin, end);
      // Answered after the library has registered the request, as a network answer would be.
      queueMicrotask(() => {
        if (!this.#aborted) {
          this.onDataRange(begin, chunk);
        }
      });
    }

    abort() {
      this.#aborted = true;
    }
  }
  const initial = rangeForLibrary(bytes, 0, Math.min(bytes.byteLength, INITIAL_BYTES));
  return new BytesRangeTransport(bytes.byteLength, initial, initial.byteLength === bytes.byteLength);
}
