// The text content reaches the library's text layer as a stream read on demand: WebKit never collects a
// text layer given the content itself (its page stays in memory with every canvas).
import assert from "node:assert/strict";
import { afterEach, test } from "node:test";

import { buildTextLayer, textContentStream } from "../../../web/src/viewer/text-layer.js";

const CONTENT = Object.freeze({ items: [{ str: "Relatório" }], styles: {}, lang: "pt" });

/** Every chunk a reader gets from the stream until it ends. */
async function readAll(stream) {
  const reader = stream.getReader();
  const chunks = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done) {
      return chunks;
    }
    chunks.push(value);
  }
}

/** A text layer element with what the build and the selection enhancement touch, and no spans. */
function fakeLayer() {
  return {
    replaceChildren() {},
    querySelectorAll: () => [],
    getBoundingClientRect: () => ({ left: 0, top: 0, right: 100, bottom: 100, width: 100, height: 100 }),
    getAttribute: () => null,
    addEventListener() {},
  };
}

const savedLibrary = globalThis.pdfjsLib;
afterEach(() => {
  globalThis.pdfjsLib = savedLibrary;
});

test("textContentStream hands the content over once, on the first read, then ends", async (t) => {
  const cases = [
    { name: "a page with text", content: CONTENT },
    { name: "a page without text", content: { items: [], styles: {} } },
  ];
  for (const { name, content } of cases) {
    await t.test(name, async () => {
      assert.deepEqual(await readAll(textContentStream(content)), [content]);
    });
  }
});

test("buildTextLayer gives the library a stream of the content, never the content itself", async () => {
  const sources = [];
  globalThis.pdfjsLib = {
    TextLayer: class {
      #source;
      constructor({ textContentSource }) {
        sources.push(textContentSource);
        this.#source = textContentSource;
      }
      async render() {
        // As the library does: a stream is read to its end, anything else taken as it is.
        this.read = this.#source instanceof ReadableStream ? await readAll(this.#source) : [this.#source];
      }
      cancel() {}
    },
  };
  let task = null;
  await buildTextLayer({
    pageNumber: 1,
    container: /** @type {any} */ (fakeLayer()),
    viewport: {},
    textContent: Promise.resolve(CONTENT),
    isCurrent: () => true,
    signal: new AbortController().signal,
    onTask: (started) => {
      task ??= started;
    },
  });
  assert.equal(sources.length, 1);
  assert.ok(sources[0] instanceof ReadableStream, "the library got the content itself");
  assert.deepEqual(task.read, [CONTENT]);
});
