// Loads documents with the PDF library: its worker, started before the first file and shared by the
// documents loaded after it (replaced by a fresh one now and then, see pdf-workers.js), the library's
// options, and the document last left, kept loaded for a return to it.
import { createBytesRangeTransport, RANGE_CHUNK_BYTES } from "./bytes-range-transport.js";
import { documentIdentity, isMarkedCopy } from "./identity.js";
import { LeftDocument } from "./left-document.js";
import { PdfWorkers } from "./pdf-workers.js";

/** @typedef {import("./left-document.js").LoadedDocument} LoadedDocument */

/**
 * Destroys loading tasks that are no longer used, ignoring their errors: a document that failed to load
 * has nothing left to stop.
 * @param {any[]} loadingTasks entries may be null
 */
async function destroyLoadingTasks(loadingTasks) {
  await Promise.all(loadingTasks.map((task) => task?.destroy().catch(() => {})));
}

/**
 * Addresses of PDF.js's WebAssembly image decoders (JBIG2, JPEG 2000), character maps and standard
 * fonts, which the build places in `pdfjs/` beside the index page. Resolving against the document
 * keeps them right under the shell's own URL scheme too.
 */
function pdfjsResourceOptions() {
  const base = new URL("pdfjs/", document.baseURI);
  return {
    wasmUrl: new URL("wasm/", base).href,
    cMapUrl: new URL("cmaps/", base).href,
    cMapPacked: true,
    standardFontDataUrl: new URL("standard_fonts/", base).href,
  };
}

export class DocumentLoader {
  /** The PDF.js workers that load the documents. */
  #workers;
  /** The document last left, kept loaded for a return to it. */
  #leftDocument = new LeftDocument();

  /** @param {{ workers?: PdfWorkers }} [options] */
  constructor({ workers } = {}) {
    this.#workers =
      workers ??
      new PdfWorkers({ createWorker: () => (globalThis.pdfjsLib ? new globalThis.pdfjsLib.PDFWorker() : null) });
    // Started now, while the user picks a file: compiling the library's worker takes longer than
    // opening most documents.
    this.#workers.warm();
  }

  /**
   * Reads a file and loads it with the library.
   * @param {File} file
   * @param {(loadingTask: any) => void} onStarted hears of the loading task as soon as it exists, so
   *   that a teardown meanwhile can destroy it
   * @returns {Promise<LoadedDocument>} rejects with the library's error; the failed task is destroyed
   */
  async load(file, onStarted) {
    const pdfjs = globalThis.pdfjsLib;
    const fileBytes = new Uint8Array(await file.arrayBuffer());
    // The library reads the parts it needs from the bytes, which stay intact for the writers.
    const loadingTask = this.#workers.load((worker) =>
      pdfjs.getDocument({
        range: createBytesRangeTransport(pdfjs, fileBytes),
        rangeChunkSize: RANGE_CHUNK_BYTES,
        disableAutoFetch: true,
        disableStream: true,
        worker,
        stopAtErrors: false,
        maxImageSize: -1,
        useSystemFonts: true,
        enableXfa: true,
        ...pdfjsResourceOptions(),
      }),
    );
    onStarted(loadingTask);
    try {
      const pdf = await loadingTask.promise;
      const documentId = documentIdentity(pdf.fingerprints, file, await isMarkedCopy(pdf));
      return { file, loadingTask, pdf, fileBytes, documentId };
    } catch (error) {
      await this.destroy([loadingTask]);
      throw error;
    }
  }

  /**
   * Destroys loading tasks that are no longer used, ignoring their errors; a worker that has served its
   * documents ends with the last of them.
   * @param {any[]} loadingTasks entries may be null
   */
  async destroy(loadingTasks) {
    await destroyLoadingTasks(loadingTasks);
    for (const task of loadingTasks) {
      this.#workers.released(task);
    }
  }

  /**
   * No document is open any more (the one shown is destroyed, none is kept): the worker that served them
   * ends, and a fresh one is started for the next file.
   */
  rest() {
    this.#workers.rest();
  }

  /**
   * Takes the kept document back when it was read from this very file.
   * @param {File} file
   * @returns {LoadedDocument|null}
   */
  takeLeft(file) {
    return this.#leftDocument.take(file);
  }

  /**
   * Keeps a document that is being left for a return to it, in place of the one kept before.
   * @param {LoadedDocument} loaded
   */
  async keepLeft(loaded) {
    await this.destroy(this.#leftDocument.keep(loaded));
  }

  /**
   * Destroys the kept document when it was read from a file that will not be shown again.
   * @param {File} file
   */
  async forget(file) {
    await this.destroy(this.#leftDocument.drop(file));
  }

  /** Destroys the kept document, if any. */
  async clearLeft() {
    await this.destroy(this.#leftDocument.clear());
  }
}
