// What takes the shown document out of the page: Save-as (a marked copy), the print of a marked copy,
// and the comments as text. Each waits until no open, switch or close runs, so that the bytes, name and
// records it takes belong to one document.
import { exportCommentsText } from "../export/comment-text.js";
import { printAnnotatedPdf } from "../export/print-copy.js";

/** @typedef {import("./document-tabs.js").DocumentTabSession} DocumentTabSession */
/** @typedef {import("./document-tabs.js").DocumentTabs} DocumentTabs */
/** @typedef {import("../chrome/window-outputs.js").WindowOutputs} WindowOutputs */

/**
 * @typedef {Object} DocumentWritersOptions
 * @property {<T>(action: (owner: { session: DocumentTabSession, documentId: string }) => T) => Promise<Awaited<T>|null>} withDocumentAtRest
 *   runs the action on the shown document once no transition runs, in the same turn as that check; null
 *   without a shown document
 * @property {any} engine the one annotation engine
 * @property {import("../viewer/pdf-viewer.js").PdfViewer} viewer the one viewer
 * @property {DocumentTabs} tabs
 * @property {WindowOutputs} outputs
 */

export class DocumentWriters {
  #withDocumentAtRest;

  #engine;

  #viewer;

  #tabs;

  #outputs;

  /** @param {DocumentWritersOptions} options */
  constructor({ withDocumentAtRest, engine, viewer, tabs, outputs }) {
    this.#withDocumentAtRest = withDocumentAtRest;
    this.#engine = engine;
    this.#viewer = viewer;
    this.#tabs = tabs;
    this.#outputs = outputs;
  }

  /** Saves the shown document's comments as a text file and tells how it went. */
  async exportComments() {
    try {
      const exported = await this.#withDocumentAtRest(({ session }) =>
        exportCommentsText(session.fileName, this.#engine.getAll()),
      );
      if (exported) {
        this.#outputs.showToast("Trechos e comentários exportados em TXT.");
      }
    } catch (error) {
      console.error("exportComments", error);
      this.#outputs.showToast("Não foi possível exportar os comentários.");
    }
  }

  /** Prints a marked copy of the shown document, once no tab switch is under way. */
  async printAnnotatedPdf() {
    const outputs = this.#outputs;
    await this.#withDocumentAtRest(() =>
      printAnnotatedPdf({
        viewer: this.#viewer,
        engine: this.#engine,
        setLoading: (visible, text, look) => outputs.setLoading(visible, text, look),
        setStatus: (text) => outputs.setStatus(text),
        showToast: (message) => outputs.showToast(message),
      }),
    );
  }

  /**
   * Saves a marked copy of the shown document, once no tab switch is under way. The writer reports the
   * outcome in the status line; a saved copy clears the changed flag of the tab whose document and
   * records it took, even if another tab is shown by then.
   * @param {DocumentTabSession|null} [expected] the tab the copy is asked for: nothing is saved when
   *   another document is shown by the time the switches have ended
   * @returns {Promise<boolean>} whether a copy was saved
   */
  async exportAnnotatedPdf(expected = null) {
    const run = await this.#withDocumentAtRest((owner) => {
      if (expected && owner.session !== expected) {
        this.#outputs.showToast("Outro documento foi aberto antes de salvar. Escolha salvar de novo.");
        return null;
      }
      // The writer takes the shown document's bytes, name and records before its first wait.
      return { session: owner.session, saved: globalThis.PdfExporter?.export() ?? Promise.resolve(false) };
    });
    if (!run) {
      return false;
    }
    const saved = await run.saved;
    if (saved && this.#tabs.find(run.session.id)) {
      run.session.changes.markExported();
      this.#tabs.refresh();
    }
    return saved;
  }
}
