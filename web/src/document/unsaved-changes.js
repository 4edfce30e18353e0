/**
 * What the window does before a document with changes not yet saved as a copy goes away: the
 * unsaved-changes dialog and its four answers, raised for the shown tab (a tab close) or for every
 * changed tab in turn (the window's close in the desktop program), and, in a plain browser, the
 * browser's own confirmation before the page is left.
 */

/** @typedef {import("./document-tabs.js").DocumentTabs} DocumentTabs */
/** @typedef {import("./document-tabs.js").DocumentTabSession} DocumentTabSession */

/** @typedef {"cancel" | "discard" | "keep-draft" | "export"} UnsavedAction */

/**
 * A request the dialog is up for: its answer and the tab it was raised for.
 * @typedef {{ answer: (continueAction: boolean) => void, session: DocumentTabSession }} PendingRequest
 */

/**
 * @typedef {Object} UnsavedChangesOptions
 * @property {HTMLDialogElement} dialog the modal dialog, whose buttons carry `data-unsaved-action`
 * @property {HTMLElement|null} title
 * @property {DocumentTabs} tabs
 * @property {<T>(session: DocumentTabSession, step: () => T) => Promise<Awaited<T>|null>} whenTabShown runs
 *   `step` once the tab is the current one and no open, switch or close runs, in the same turn as that
 *   check, switching to the tab first; null when the tab is gone or could not be shown
 * @property {HTMLElement|null} [draftWarning] says in the dialog that the tab's marks are stored nowhere
 * @property {(session: DocumentTabSession) => Promise<boolean>} saveAs saves a marked copy of that tab, which
 *   must be the one shown; true when saved
 * @property {(session: DocumentTabSession) => void} discardChanges deletes the tab's draft and empties its
 *   records, in the engine too when the tab is the one shown
 * @property {(session: DocumentTabSession) => boolean} isDraftStored whether the tab's last draft write
 *   succeeded
 * @property {(session: DocumentTabSession) => Promise<boolean>} storeDraft makes sure the tab's draft is
 *   stored, writing it again when the last write failed; false when it still could not be written
 */

/** Told in the dialog when the tab's last draft write failed. */
export const DRAFT_NOT_STORED =
  "O navegador não conseguiu salvar o rascunho desta aba: as marcações existem só nesta janela. " +
  "Manter rascunho tentará salvá-lo de novo.";
/** Told when keeping the draft tried the write again and it failed again. */
export const DRAFT_STILL_NOT_STORED =
  "O rascunho ainda não pôde ser salvo. Salve uma cópia marcada, libere espaço no navegador e tente " +
  "de novo, ou descarte as alterações.";

/**
 * The dialog's title for a document.
 * @param {string} fileName
 * @returns {string}
 */
export function unsavedDialogTitle(fileName) {
  return `Alterações em \u201c${fileName}\u201d`;
}

export class UnsavedChangesDialog {
  /**
   * The request the dialog is up for; its tab is kept so that a decision never acts on a document
   * opened or shown meanwhile.
   * @type {PendingRequest|null}
   */
  #pending = null;

  #dialog;

  #title;

  #tabs;

  #whenTabShown;

  #saveAs;

  #discardChanges;

  #draftWarning;

  #isDraftStored;

  #storeDraft;

  /** @param {UnsavedChangesOptions} options */
  constructor({
    dialog,
    title,
    draftWarning = null,
    tabs,
    whenTabShown,
    saveAs,
    discardChanges,
    isDraftStored,
    storeDraft,
  }) {
    this.#dialog = dialog;
    this.#title = title;
    this.#draftWarning = draftWarning;
    this.#tabs = tabs;
    this.#whenTabShown = whenTabShown;
    this.#saveAs = saveAs;
    this.#discardChanges = discardChanges;
    this.#isDraftStored = isDraftStored;
    this.#storeDraft = storeDraft;
    dialog.addEventListener("click", (event) => {
      const button = event.target instanceof Element ? event.target.closest("[data-unsaved-action]") : null;
      if (button && !(/** @type {HTMLButtonElement} */ (button).disabled)) {
        void this.handleUnsavedDecision(/** @type {UnsavedAction} */ (button.getAttribute("data-unsaved-action")));
      }
    });
    // The browser's own Escape on a modal dialog: the same "keep editing", and the dialog closes only here.
    dialog.addEventListener("cancel", (event) => {
      event.preventDefault();
      this.finishUnsavedDecision(false);
    });
  }

  /** @returns {boolean} whether the dialog is up */
  get isOpen() {
    return this.#dialog.open;
  }

  /**
   * The protocol for one tab, made the shown one first. True means the caller goes on; false means the
   * user keeps editing, the tab could not be shown, or another request already holds the dialog.
   *
   * The tab is the one asked about, never whichever is current by the time the dialog comes up: the
   * dialog comes up in the same turn as the check that this tab is shown, and a tab clicked or a PDF
   * handed over while the switch to it ran, which has shown its own document by then, is switched away
   * from again. So the dialog names that tab, sits over its document, and its answer acts on it alone.
   * @param {DocumentTabSession|null} [session] the shown tab by default
   * @returns {Promise<boolean>} true also when the tab is gone meanwhile: nothing is left to decide
   */
  async resolveActiveUnsavedChanges(session = this.#tabs.current()) {
    if (!session || !session.changes.hasUnexportedChanges) {
      return true;
    }
    if (this.#pending) {
      return false;
    }
    const settled = await this.#whenTabShown(session, () => this.#raise(session));
    return settled ?? this.#tabs.find(session.id) !== session;
  }

  /**
   * Raises the dialog for a tab, when it has changes and no other request holds the dialog.
   * @param {DocumentTabSession} session
   * @returns {Promise<boolean>}
   */
  #raise(session) {
    if (!session.changes.hasUnexportedChanges) {
      return Promise.resolve(true);
    }
    if (this.#pending) {
      return Promise.resolve(false);
    }
    if (this.#title) {
      this.#title.textContent = unsavedDialogTitle(session.fileName);
    }
    this.#showDraftWarning(this.#isDraftStored(session) ? "" : DRAFT_NOT_STORED);
    // A save still running for an earlier request (answered by Escape) holds no button of this one.
    this.setUnsavedDialogBusy(false);
    return new Promise((answer) => {
      this.#pending = { answer, session };
      this.#dialog.showModal();
    });
  }

  /** @param {string} text the warning about the tab's draft; empty hides it */
  #showDraftWarning(text) {
    if (this.#draftWarning) {
      this.#draftWarning.textContent = text;
      this.#draftWarning.hidden = text === "";
    }
  }

  /**
   * The protocol for every tab with changes, in bar order, each shown in turn; false as soon as one of
   * them is kept open or cannot be shown.
   * @returns {Promise<boolean>}
   */
  async resolveUnsavedChanges() {
    if (this.#pending) {
      return false;
    }
    const ids = this.#tabs
      .all()
      .filter((tab) => tab.changes.hasUnexportedChanges)
      .map((tab) => tab.id);
    for (const id of ids) {
      const session = this.#tabs.find(id);
      if (!session || !session.changes.hasUnexportedChanges) {
        continue;
      }
      if (!(await this.resolveActiveUnsavedChanges(session))) {
        return false;
      }
    }
    return true;
  }

  /**
   * Acts on the clicked button's action for the tab the dialog was raised for.
   * @param {UnsavedAction} action
   */
  async handleUnsavedDecision(action) {
    const pending = this.#pending;
    if (!pending) {
      return;
    }
    const { session } = pending;
    switch (action) {
      case "cancel":
        this.finishUnsavedDecision(false);
        break;
      case "keep-draft": {
        // Closing is safe only when the marks are stored: a failed draft is written again first, and
        // when that fails too the dialog stays up for another choice. The buttons wait for the write.
        const stored = await this.#whileBusy(pending, () => this.#storeDraft(session));
        // After Escape the dialog may be up for another request, which this outcome does not concern.
        if (this.#pending !== pending) {
          break;
        }
        if (!stored) {
          this.#showDraftWarning(DRAFT_STILL_NOT_STORED);
          break;
        }
        session.changes.reset();
        this.#tabs.refresh();
        this.finishUnsavedDecision(true);
        break;
      }
      case "discard":
        this.#discardChanges(session);
        session.changes.reset();
        this.#tabs.refresh();
        this.finishUnsavedDecision(true);
        break;
      case "export":
        await this.#exportFromDialog(pending);
        break;
    }
  }

  /**
   * Save-as from the dialog: the buttons wait for it; a saved copy settles the request, a cancelled or
   * failed one leaves the dialog up for another choice (the writer has told the user which).
   * @param {PendingRequest} pending
   */
  async #exportFromDialog(pending) {
    // A document shown meanwhile must not be the one saved in this tab's name.
    const saved = await this.#whileBusy(
      pending,
      async () => (await this.#whenTabShown(pending.session, () => this.#saveAs(pending.session))) ?? false,
    );
    if (saved && this.#pending === pending) {
      this.finishUnsavedDecision(true);
    }
  }

  /**
   * Runs a request's work with the dialog's buttons waiting for it.
   * @template T
   * @param {PendingRequest} pending the request the work answers
   * @param {() => Promise<T>} work
   * @returns {Promise<T>}
   */
  async #whileBusy(pending, work) {
    this.setUnsavedDialogBusy(true);
    try {
      return await work();
    } finally {
      // The buttons follow this request's own work: after Escape they may belong to another request.
      if (!this.#pending || this.#pending === pending) {
        this.setUnsavedDialogBusy(false);
      }
    }
  }

  /**
   * Closes the dialog and answers the pending request; harmless when neither is left.
   * @param {boolean} continueAction
   */
  finishUnsavedDecision(continueAction) {
    if (this.#dialog.open) {
      this.#dialog.close();
    }
    const pending = this.#pending;
    this.#pending = null;
    pending?.answer(continueAction);
  }

  /** @param {boolean} busy disables (true) or enables (false) every button of the dialog */
  setUnsavedDialogBusy(busy) {
    for (const button of this.#dialog.querySelectorAll("button[data-unsaved-action]")) {
      /** @type {HTMLButtonElement} */ (button).disabled = busy;
    }
  }
}

/**
 * Outside the desktop program: while any tab has changes not saved as a copy, leaving or reloading the
 * page makes the browser ask first.
 * @param {{ window: Window, hasUnexportedChanges: () => boolean }} options
 */
export function installLeavePageGuard({ window, hasUnexportedChanges }) {
  window.addEventListener("beforeunload", (event) => {
    if (hasUnexportedChanges()) {
      event.preventDefault();
      event.returnValue = "";
    }
  });
}
