// The one document that the viewer and the engine hold, and the screen that shows it: loading a tab's
// file and records into them, the welcome screen when no tab is left, and which tab the engine's
// records belong to, so that no edit, undo or redo reaches another document.
import { elementsById, setDisabled, setHidden, setText } from "../chrome/dom.js";
import { isRenderingCancelled } from "../viewer/rendering-cancelled.js";

/** @typedef {import("./document-tabs.js").DocumentTabSession} DocumentTabSession */
/** @typedef {import("../viewer/pdf-viewer.js").PdfViewer} PdfViewer */

/** Enabled while a document is shown, in this order. */
const DOCUMENT_CONTROL_IDS = Object.freeze([
  "exportButton",
  "commentsButton",
  "previousButton",
  "nextButton",
  "pageInput",
  "zoomOutButton",
  "zoomInButton",
  "fitButton",
]);

const ELEMENT_IDS = Object.freeze(["welcome", "documentStage", "pageCount", ...DOCUMENT_CONTROL_IDS]);

/**
 * @typedef {Object} ShownDocumentOptions
 * @property {Document} document
 * @property {any} engine the one annotation engine
 * @property {PdfViewer} viewer the one viewer
 * @property {import("../engine/drafts/draft-store.js").WebAnnotationStorage} draftStore
 * @property {import("./window-chrome.js").WindowChrome} chrome
 * @property {import("../chrome/window-outputs.js").WindowOutputs} outputs
 */

export class ShownDocument {
  /**
   * The tab and identity whose records the engine holds; null while they belong to no shown document
   * (during a load, on the welcome screen, after a failed load).
   * @type {{ session: DocumentTabSession, documentId: string }|null}
   */
  #owner = null;

  #el;

  #engine;

  #viewer;

  #draftStore;

  #chrome;

  #outputs;

  /** @param {ShownDocumentOptions} options */
  constructor({ document, engine, viewer, draftStore, chrome, outputs }) {
    this.#el = elementsById(document, ELEMENT_IDS);
    this.#engine = engine;
    this.#viewer = viewer;
    this.#draftStore = draftStore;
    this.#chrome = chrome;
    this.#outputs = outputs;
  }

  /** @returns {{ session: DocumentTabSession, documentId: string }|null} whose records the engine holds */
  get owner() {
    return this.#owner;
  }

  /** The engine's records belong to no tab any more: the tab shown is going away. */
  release() {
    this.#owner = null;
  }

  /**
   * Reads the tab's file again, hands its records to the engine with a fresh history and lays it out.
   * @param {DocumentTabSession} session
   * @param {boolean} isNew
   * @returns {Promise<boolean>} false when the records came from a stored draft that could not be read
   *   whole (the store keeps the original under a backup key)
   */
  async load(session, isNew) {
    // Taken now: page reports that arrive while the file loads would otherwise replace it.
    const savedView = session.viewState;
    // Until the new records are in the engine, what it holds belongs to no shown document.
    this.#owner = null;
    const { pages, documentId } = await this.#viewer.open(session.file);
    session.documentId = documentId;
    const draft = session.annotations ? null : this.#draftStore.readDraft(documentId);
    const records = session.annotations ?? draft.annotations;
    session.annotations = records;
    this.#engine.setDocument(records);
    this.#chrome.commentPanel.update(records);
    this.#owner = { session, documentId };
    setText(this.#el.pageCount, String(pages));
    this.#showDocumentScreen(true);
    try {
      if (isNew || !savedView) {
        await this.#viewer.fitWidth();
      } else {
        await this.#viewer.restoreViewState(savedView);
      }
    } catch (error) {
      // A newer layout (a zoom clicked meanwhile) cancelled this one's first render: it is no failure.
      if (!isRenderingCancelled(error)) {
        throw error;
      }
    }
    return draft?.complete ?? true;
  }

  /** The window without a document: no tab is left. */
  async showWelcome() {
    this.#owner = null;
    await this.#viewer.close();
    this.#engine.setDocument({});
    this.#chrome.commentPanel.update({});
    this.#showDocumentScreen(false);
    this.#chrome.pageControls.reset();
    this.#outputs.setStatus("Pronto.");
  }

  /**
   * After a failed load the viewer holds no document while the engine still holds the records of the
   * tab that was left: empty the engine so that nothing typed, undone or redone now reaches any draft.
   * The tab bar keeps the failed tab current; a click on it tries again.
   */
  detachFailed() {
    this.#owner = null;
    this.#engine.setDocument({});
    this.#chrome.commentPanel.update({});
    if (!this.#viewer.hasDocument()) {
      this.#showDocumentScreen(false);
      this.#chrome.pageControls.reset();
    }
  }

  /**
   * Copies the shown document's records and view into its tab before the tab is left.
   * @param {DocumentTabSession|null} session the current tab
   */
  capture(session) {
    if (!session || !this.#viewer.hasDocument() || this.#owner?.session !== session) {
      return;
    }
    session.documentId = this.#owner.documentId;
    session.annotations = this.#engine.getAll();
    session.viewState = this.#viewer.getViewState();
  }

  /**
   * Empties a tab's records, in the engine too when the tab is shown. The engine's history starts
   * afresh, so nothing emptied can be undone.
   * @param {DocumentTabSession} session
   */
  emptyRecords(session) {
    if (this.#owner?.session === session) {
      this.#engine.setDocument({});
      this.#chrome.commentPanel.update({});
    }
    session.annotations = {};
  }

  /**
   * Runs a viewer action with error handling and, optionally, the busy overlay.
   * @param {() => Promise<unknown>} action
   * @param {{ loading?: boolean, text?: string }} [options]
   */
  async safeAction(action, { loading = false, text = "Atualizando páginas…" } = {}) {
    if (!this.#viewer.hasDocument()) {
      return;
    }
    if (loading) {
      this.#outputs.setLoading(true, text);
    }
    try {
      await action();
    } catch (error) {
      if (!isRenderingCancelled(error)) {
        console.error("safeAction", error);
        this.#outputs.showToast("Não foi possível atualizar o documento.");
      }
    } finally {
      if (loading) {
        this.#outputs.setLoading(false);
      }
    }
  }

  /** @param {boolean} enabled */
  setDocumentControls(enabled) {
    for (const id of DOCUMENT_CONTROL_IDS) {
      setDisabled(this.#el[id], !enabled);
    }
  }

  /** @param {boolean} shown */
  #showDocumentScreen(shown) {
    setHidden(this.#el.welcome, shown);
    setHidden(this.#el.documentStage, !shown);
    this.setDocumentControls(shown);
    this.#chrome.commentPanel.setEnabled(shown);
  }
}
