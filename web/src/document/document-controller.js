// The application controller: one viewer and one annotation engine serve every open document in turn.
// It keeps the tabs, opens files one at a time into them, switches and closes them (asking first about
// unsaved changes), and hands each change of the shown document to the draft autosave. The page's entry
// module builds it.
import { DocumentTabs } from "./document-tabs.js";
import { DocumentWriters } from "./document-writers.js";
import { DraftAutosave } from "./draft-autosave.js";
import { TransitionGate } from "./transition-gate.js";
import { installLeavePageGuard, UnsavedChangesDialog } from "./unsaved-changes.js";
import { ShownDocument } from "./shown-document.js";
import { WindowChrome } from "./window-chrome.js";
import { elementsById } from "../chrome/dom.js";
import { windowOutputs } from "../chrome/window-outputs.js";
import { isDesktopRuntime } from "../platform/desktop-runtime.js";

/** @typedef {import("./document-tabs.js").DocumentTabSession} DocumentTabSession */
/** @typedef {import("./document-tabs.js").DocumentAnnotations} DocumentAnnotations */
/** @typedef {import("../viewer/pdf-viewer.js").PdfViewer} PdfViewer */

const ELEMENT_IDS = Object.freeze([
  "openButton",
  "welcomeOpenButton",
  "fileInput",
  "viewerArea",
  "pagesContainer",
  "documentTabs",
  "documentTabList",
  "newDocumentTabButton",
  "exportButton",
]);

/**
 * A file counts as a PDF by its type or by its name's ending.
 * @param {File} file
 */
export function isPdfFile(file) {
  return file.type === "application/pdf" || String(file.name).toLowerCase().endsWith(".pdf");
}

/**
 * @typedef {Object} DocumentControllerOptions
 * @property {Document} document the page, whose markup holds the window's elements
 * @property {Window} window
 * @property {string} version shown in the status bar
 * @property {import("../engine/drafts/draft-store.js").WebAnnotationStorage} [draftStore] the page's
 *   `AnnotationStorage` by default
 * @property {new (callbacks: object) => any} [Engine] the engine class the page's `AnnotationManager`
 *   holds by default, extensions included
 * @property {new (elements: object, callbacks: object) => PdfViewer} [Viewer] the page's `PdfViewer` by default
 * @property {import("../chrome/window-outputs.js").WindowOutputs} [outputs] the status line, overlay and notice
 * @property {Pick<import("./draft-autosave.js").DraftAutosaveOptions, "requestFrame" | "setTimer">} [autosaveTimers]
 *   how the autosave waits for the next frame and its fallback timer; the browser's own by default
 */

/** Added to the open notice when part of the document's stored draft could not be read. */
const DRAFT_PARTLY_READ = "Algumas anotações salvas deste PDF não puderam ser restauradas.";

export class DocumentController {
  /** Running for the whole run of an open, a switch or a close; what must not overlap one waits on it. */
  #transitions = new TransitionGate();

  /** The latest queued open, with a failure turned into false so one failed open never stops the queue. */
  #fileOpenQueue = Promise.resolve(true);

  #el;

  #outputs;

  #autosave;

  #engine;

  /** @type {PdfViewer} */
  #viewer;

  #tabs;

  /** Save-as, print and the comments' text export. @type {DocumentWriters} */
  #writers;

  /** @type {WindowChrome} */
  #chrome;

  /** @type {ShownDocument} */
  #shown;

  /** @type {UnsavedChangesDialog} */
  #unsaved;

  #document;

  #window;

  #version;

  /** @param {DocumentControllerOptions} options */
  constructor({
    document,
    window,
    version,
    draftStore = globalThis.AnnotationStorage,
    Engine = globalThis.AnnotationManager,
    Viewer = globalThis.PdfViewer,
    outputs = windowOutputs(),
    autosaveTimers = {},
  }) {
    const el = elementsById(document, ELEMENT_IDS);
    this.#el = el;
    this.#document = document;
    this.#window = window;
    this.#version = version;
    this.#outputs = outputs;
    this.#autosave = new DraftAutosave({ store: draftStore, outputs, ...autosaveTimers });
    this.#engine = new Engine({
      onChange: (records) => this.#saveChange(records),
      onHistoryChange: (history) => this.#chrome.pageControls.showHistory(history),
      onMessage: (message) => this.showToast(message),
      onTextSelection: (selection) => this.#chrome.showTextSelection(selection),
      onCommentOpen: (target) => this.#chrome.openExistingComment(target),
    });
    this.#viewer = new Viewer(
      { pagesContainer: el.pagesContainer, viewerArea: el.viewerArea },
      {
        onPagesCleared: () => this.#engine.clearPages(),
        onPagePrepared: ({ pageNumber, canvas, highlightCanvas, textLayer, width, height }) =>
          this.#engine.registerPage(pageNumber, canvas, highlightCanvas, textLayer, width, height),
        onPageReleased: ({ pageNumber }) => this.#engine.releasePage(pageNumber),
        onLayoutReady: (event) => this.#updatePageControls(event),
        onPageChanged: (event) => this.#updatePageControls(event),
        onMessage: (message) => this.showToast(message),
      },
    );
    this.#tabs = new DocumentTabs({
      container: el.documentTabs,
      list: el.documentTabList,
      addButton: el.newDocumentTabButton,
      onActivate: (id) => void this.activateDocumentTab(id),
      onClose: (id) => void this.closeDocumentTab(id),
      onAdd: () => el.fileInput?.click(),
    });
    this.#writers = new DocumentWriters({
      withDocumentAtRest: (action) => this.#withDocumentAtRest(action),
      engine: this.#engine,
      viewer: this.#viewer,
      tabs: this.#tabs,
      outputs,
    });
    this.#chrome = new WindowChrome({
      document,
      window,
      engine: this.#engine,
      viewer: this.#viewer,
      actions: {
        safeAction: (action, options) => this.#shown.safeAction(action, options),
        undo: () => this.undo(),
        redo: () => this.redo(),
        openFileChooser: () => el.fileInput?.click(),
        print: () => this.#writers.printAnnotatedPdf(),
        saveAs: () => this.#writers.exportAnnotatedPdf(),
        exportComments: () => this.#writers.exportComments(),
        unsavedDialogOpen: () => this.#unsaved.isOpen,
        cancelUnsavedDecision: () => this.finishUnsavedDecision(false),
        setStatus: (text) => this.#outputs.setStatus(text),
        showToast: (message) => this.showToast(message),
      },
    });
    this.#shown = new ShownDocument({
      document,
      engine: this.#engine,
      viewer: this.#viewer,
      draftStore,
      chrome: this.#chrome,
      outputs,
    });
    this.#unsaved = new UnsavedChangesDialog({
      dialog: /** @type {HTMLDialogElement} */ (document.getElementById("unsavedDialog")),
      title: document.getElementById("unsavedDialogTitle"),
      draftWarning: document.getElementById("unsavedDraftWarning"),
      tabs: this.#tabs,
      whenTabShown: (session, step) => this.#whenTabShown(session, step),
      saveAs: (session) => this.#writers.exportAnnotatedPdf(session),
      discardChanges: (session) => {
        this.#autosave.discard(session.documentId);
        this.#shown.emptyRecords(session);
      },
      isDraftStored: (session) => this.#autosave.isStored(session.documentId),
      storeDraft: (session) => this.#autosave.store(session.documentId, session.annotations),
    });
  }

  /** @returns {import("../chrome/tool-palette.js").ToolPalette} the tool palette, which `BriselApp` exposes */
  get palette() {
    return this.#chrome.palette;
  }

  /** Wires the file controls and puts the window in its start state. */
  start() {
    const el = this.#el;
    el.openButton?.addEventListener("click", () => el.fileInput?.click());
    el.welcomeOpenButton?.addEventListener("click", () => el.fileInput?.click());
    el.fileInput?.addEventListener("change", () => this.#openChosenFiles());
    el.exportButton?.addEventListener("click", () => void this.#writers.exportAnnotatedPdf());
    const window = this.#window;
    this.#autosave.start({ window, document: this.#document });
    // In the desktop program the window's close guard asks instead, and reload keys are blocked.
    if (!isDesktopRuntime()) {
      installLeavePageGuard({ window, hasUnexportedChanges: () => this.hasUnexportedChanges() });
    }
    this.setLoading(false);
    this.#shown.setDocumentControls(false);
    this.#chrome.start(this.#version);
  }

  /**
   * Queues the open of a file behind every open queued before it.
   * @param {File} file
   * @returns {Promise<boolean>} whether the file was opened or its duplicate shown
   */
  enqueueSelectedFile(file) {
    const open = this.#fileOpenQueue.then(() => this.#transitions.whenIdle(() => this.#openSelectedFile(file)));
    this.#fileOpenQueue = open.catch(() => false);
    return open;
  }

  /**
   * Shows a tab's document.
   * @param {string} id
   * @returns {Promise<boolean>}
   */
  activateDocumentTab(id) {
    return this.#transitions.whenIdle(() => this.#switchToTab(id));
  }

  /**
   * @param {string} id
   * @returns {Promise<boolean>}
   */
  async #switchToTab(id) {
    const session = this.#tabs.find(id);
    if (!session) {
      return false;
    }
    if (session === this.#tabs.current() && this.#viewer.hasDocument()) {
      return true;
    }
    this.#beginTransition({ capture: true });
    this.setLoading(true, "Alternando documento…");
    try {
      await this.#loadDocumentSession(session, false);
      return true;
    } catch (error) {
      console.error("activateDocumentTab", error);
      this.#shown.detachFailed();
      this.showToast("Não foi possível reabrir esta aba.");
      return false;
    } finally {
      this.setLoading(false);
      this.#transitions.end();
    }
  }

  /**
   * Closes a tab; a tab with changes asks first. A kept draft stays in the store, so opening the
   * document again brings its marks back.
   * @param {string} id
   */
  async closeDocumentTab(id) {
    const session = await this.#transitions.whenIdle(() => this.#removeQuietTab(id));
    if (!session) {
      return;
    }
    // Asked about this very tab: a tab clicked or a PDF handed over while the switch to it runs must
    // take neither its place in the dialog nor its answer.
    if (!(await this.resolveActiveUnsavedChanges(session))) {
      return;
    }
    // A document handed over while the dialog was up may be opening, or shown by now.
    await this.#transitions.whenIdle(() => this.#closeSettledTab(id, session));
  }

  /**
   * Runs `step` once the tab is the current one and no transition runs, in the same turn as that check,
   * switching to it first. A switch or an open queued behind that switch runs before this one looks
   * again and may have shown another document: the tab is then switched to once more.
   * @template T
   * @param {DocumentTabSession} session
   * @param {() => T} step
   * @returns {Promise<Awaited<T>|null>} null when the tab is gone or the switch to it failed
   */
  async #whenTabShown(session, step) {
    for (;;) {
      const outcome = await this.#transitions.whenIdle(() => {
        if (this.#tabs.find(session.id) !== session) {
          return { done: true, value: null };
        }
        if (session === this.#tabs.current()) {
          return { done: true, value: step() };
        }
        return this.#switchToTab(session.id).then((switched) => ({ done: !switched, value: null }));
      });
      if (outcome.done) {
        return outcome.value;
      }
    }
  }

  /**
   * Removes a background tab without changes at once.
   * @param {string} id
   * @returns {DocumentTabSession|null} the tab, when it is still to be closed
   */
  #removeQuietTab(id) {
    const session = this.#tabs.find(id);
    if (!session) {
      return null;
    }
    if (session !== this.#tabs.current() && !session.changes.hasUnexportedChanges) {
      this.#removeTab(id);
      return null;
    }
    return session;
  }

  /**
   * Takes a tab off the bar; its document, should the viewer keep it loaded, is let go.
   * @param {string} id
   * @returns {string|null} the tab that is current now, as the bar names it
   */
  #removeTab(id) {
    const session = this.#tabs.find(id);
    if (session) {
      void this.#viewer.forgetFile(session.file);
    }
    return this.#tabs.remove(id);
  }

  /**
   * Closes a tab whose changes are settled, showing its neighbour or the welcome screen.
   * @param {string} id
   * @param {DocumentTabSession} session
   */
  async #closeSettledTab(id, session) {
    if (!this.#tabs.find(id)) {
      return;
    }
    if (session !== this.#tabs.current()) {
      this.#removeTab(id);
      return;
    }
    this.#beginTransition({ capture: false });
    this.setLoading(true, "Fechando documento…");
    try {
      this.#shown.release();
      const nextId = this.#removeTab(id);
      const next = nextId ? this.#tabs.find(nextId) : null;
      if (next) {
        await this.#loadDocumentSession(next, false);
      } else {
        await this.#shown.showWelcome();
      }
    } catch (error) {
      console.error("closeDocumentTab", error);
      this.#shown.detachFailed();
      this.showToast("Não foi possível fechar esta aba.");
    } finally {
      this.setLoading(false);
      this.#transitions.end();
    }
  }

  /**
   * The unsaved-changes dialog for a tab, shown first, when it has changes.
   * @param {DocumentTabSession|null} [session] the shown tab by default
   * @returns {Promise<boolean>} whether the caller may go on and let the tab go
   */
  async resolveActiveUnsavedChanges(session) {
    // The dialog tells whether the draft is stored: a write still queued is made, and stored, first.
    await this.#autosave.flush();
    const settled = await this.#unsaved.resolveActiveUnsavedChanges(session);
    // A kept draft must be in the store before the tab goes.
    await this.#autosave.flush();
    return settled;
  }

  /**
   * The unsaved-changes dialog for every changed tab in turn, in bar order.
   * @returns {Promise<boolean>} whether every changed tab was settled
   */
  async resolveUnsavedChanges() {
    await this.#autosave.flush();
    const settled = await this.#unsaved.resolveUnsavedChanges();
    // The window may be destroyed next, without the page's own leave events.
    await this.#autosave.flush();
    return settled;
  }

  /** @param {boolean} continueAction the answer for the request the dialog is up for */
  finishUnsavedDecision(continueAction) {
    this.#unsaved.finishUnsavedDecision(continueAction);
  }

  /**
   * Runs an action that takes the shown document (its bytes, name and records) once no open, switch or
   * close runs, in the same turn as that check, so everything it takes belongs to one document.
   * Without a shown document (the welcome screen, a failed switch) the action does not run.
   * @template T
   * @param {(owner: { session: DocumentTabSession, documentId: string }) => T} action
   * @returns {Promise<Awaited<T>|null>}
   */
  #withDocumentAtRest(action) {
    return this.#transitions.whenIdle(() => {
      const owner = this.#shown.owner;
      if (!owner || owner.session !== this.#tabs.current() || !this.#viewer.hasDocument()) {
        return null;
      }
      return action(owner);
    });
  }

  /** Undoes the last change of the shown document; nothing while documents are changing. */
  undo() {
    if (!this.#transitions.running && this.#shown.owner) {
      this.#engine.undo();
    }
  }

  /** Redoes the last undone change of the shown document; nothing while documents are changing. */
  redo() {
    if (!this.#transitions.running && this.#shown.owner) {
      this.#engine.redo();
    }
  }

  /** @param {string} message */
  showToast(message) {
    this.#outputs.showToast(message);
  }

  /**
   * @param {boolean} visible
   * @param {string} [text]
   */
  setLoading(visible, text) {
    this.#outputs.setLoading(visible, text);
  }

  /**
   * Asked first by every way out of the window (the browser's leave guard, the desktop close request),
   * which may go on at once: the queued drafts are written before the answer, and a write not yet
   * stored counts as a change, so that the close waits for it.
   * @returns {boolean}
   */
  hasUnexportedChanges() {
    void this.#autosave.flush();
    // A draft still on its way to the disk would be lost by a window that closes now.
    return this.#tabs.hasUnexportedChanges() || this.#autosave.landing;
  }

  async #openChosenFiles() {
    const files = [...(this.#el.fileInput?.files ?? [])];
    for (const file of files) {
      try {
        await this.enqueueSelectedFile(file);
      } catch (error) {
        console.error("openChosenFiles", error);
      }
    }
  }

  /**
   * @param {File|null|undefined} file
   * @returns {Promise<boolean>}
   */
  async #openSelectedFile(file) {
    if (!file) {
      return false;
    }
    if (!isPdfFile(file)) {
      this.showToast("Escolha um arquivo PDF válido.");
      return false;
    }
    if (this.#transitions.running) {
      return false;
    }
    const previousId = this.#tabs.current()?.id ?? null;
    this.#beginTransition({ capture: true });
    const session = this.#tabs.add(file);
    this.setLoading(true, "Abrindo PDF…");
    try {
      const draftComplete = await this.#loadDocumentSession(session, true);
      const existing = this.#tabs.findByDocumentId(session.documentId, session.id);
      if (existing) {
        this.#removeTab(session.id);
        await this.#loadDocumentSession(existing, false);
        this.showToast("Este PDF já estava aberto.");
      } else {
        this.showToast(
          draftComplete ? "PDF aberto em uma nova aba." : `PDF aberto em uma nova aba. ${DRAFT_PARTLY_READ}`,
        );
      }
      return true;
    } catch (error) {
      console.error("openSelectedFile", error);
      this.#shown.release();
      this.#removeTab(session.id);
      const previous = previousId ? this.#tabs.find(previousId) : null;
      if (previous) {
        await this.#loadDocumentSession(previous, false).catch((reloadError) => {
          console.error("openSelectedFile", reloadError);
          this.#shown.detachFailed();
        });
      } else {
        await this.#shown.showWelcome();
      }
      this.#outputs.setStatus("Falha ao abrir o documento.");
      this.showToast(/** @type {any} */ (error)?.message || "Não foi possível abrir o PDF.");
      return false;
    } finally {
      this.setLoading(false);
      if (this.#el.fileInput) {
        /** @type {HTMLInputElement} */ (this.#el.fileInput).value = "";
      }
      this.#transitions.end();
    }
  }

  /**
   * Makes a tab the current one and shows its document.
   * @param {DocumentTabSession} session
   * @param {boolean} isNew
   * @returns {Promise<boolean>} false when the records came from a stored draft that could not be read whole
   */
  async #loadDocumentSession(session, isNew) {
    this.#tabs.setActive(session.id);
    const draftComplete = await this.#shown.load(session, isNew);
    this.#autosave.prepare(this.#engine.getAll());
    this.#tabs.refresh();
    return draftComplete;
  }

  /**
   * Marks a transition running and readies the window for the change of document.
   * @param {{ capture: boolean }} options whether the shown tab keeps its records and view
   */
  #beginTransition({ capture }) {
    this.#transitions.begin();
    // A stroke still in progress ends first (an eraser stroke gives back what it removed), so the
    // records the tab keeps are those its draft and history hold.
    this.#engine.clearPages();
    // The next document may be this one again, read back from its draft.
    void this.#autosave.flush();
    if (capture) {
      this.#shown.capture(this.#tabs.current());
    }
    this.#chrome.closeForTransition();
  }

  /** @param {{ pageNumber: number, pageCount: number, scale: number }} event */
  #updatePageControls({ pageNumber, pageCount, scale }) {
    this.#chrome.pageControls.update(pageNumber, pageCount, scale);
    const session = this.#tabs.current();
    if (session) {
      session.viewState = { pageNumber, scale };
    }
  }

  /**
   * The engine's report of a committed change, an undo or a redo: the records become the tab's and
   * are queued whole as the document's draft.
   * @param {DocumentAnnotations} records
   */
  #saveChange(records) {
    const owner = this.#shown.owner;
    if (this.#transitions.running || !owner || owner.session !== this.#tabs.current() || !owner.documentId) {
      return;
    }
    owner.session.annotations = records;
    this.#chrome.commentPanel.update(records);
    owner.session.changes.markChanged();
    this.#tabs.refresh();
    this.#autosave.queue(owner.documentId, records);
  }
}
