// The modal comment dialog: writes a new comment on a text selection, edits or deletes an existing one.
import { MISSING_PASSAGE_TEXT } from "../engine/comments/comment-list.js";

/** @typedef {import("../engine/text-selection.js").TextSelectionSnapshot} TextSelectionSnapshot */
/** @typedef {import("../engine/records.js").Annotation} Annotation */

/**
 * The comment being edited: a new one on a selection, or a stored record by page and id.
 * @typedef {{ mode: "new", selection: TextSelectionSnapshot }
 *   | { mode: "edit", pageNumber: number, annotationId: string }} ActiveComment
 */

/**
 * @typedef {Object} CommentDialogEngine
 * @property {(snapshot: TextSelectionSnapshot, comment: string) => boolean} addComment
 * @property {(pageNumber: number, annotationId: string, comment: string) => boolean} updateComment
 * @property {(pageNumber: number, annotationId: string) => boolean} deleteAnnotation
 */

/**
 * @typedef {Object} CommentDialogElements
 * @property {HTMLDialogElement} dialog `commentDialog`
 * @property {HTMLElement} title `commentDialogTitle`
 * @property {HTMLElement} pageLabel `commentPageLabel`
 * @property {HTMLElement} preview `commentSelectionPreview`
 * @property {HTMLTextAreaElement} input `commentInput`
 * @property {HTMLButtonElement} deleteButton `deleteCommentButton`
 */

/**
 * @typedef {Object} CommentDialogOptions
 * @property {CommentDialogElements} elements
 * @property {Document} document
 * @property {CommentDialogEngine} engine
 * @property {(message: string) => void} showToast
 * @property {(clearSelection: boolean) => void} hideSelectionToolbar
 */

export class CommentDialog {
  /** @type {ActiveComment | null} */
  #active = null;

  /**
   * The text selection a new comment was opened on. The input's focus takes the document's selection
   * away, so a cancel puts it back.
   * @type {Range | null}
   */
  #keptSelection = null;

  #el;

  #document;

  #engine;

  #showToast;

  #hideSelectionToolbar;

  /** @param {CommentDialogOptions} options */
  constructor({ elements, document, engine, showToast, hideSelectionToolbar }) {
    this.#el = elements;
    this.#document = document;
    this.#engine = engine;
    this.#showToast = showToast;
    this.#hideSelectionToolbar = hideSelectionToolbar;

    const { dialog, deleteButton } = elements;
    dialog.addEventListener("click", (event) => {
      const button = event.target instanceof Element ? event.target.closest("[data-comment-action]") : null;
      const action = button?.getAttribute("data-comment-action");
      if (action === "save") {
        this.#save();
      } else if (action === "cancel") {
        this.#cancel();
      }
    });
    deleteButton.addEventListener("click", () => this.#delete());
    // Escape in the dialog closes it through the browser: the comment being edited goes with it, and
    // the text selection comes back as after a cancel. A close of our own has dropped both already.
    dialog.addEventListener("close", () => {
      // The event comes after the close: a dialog opened again meanwhile keeps its comment.
      if (dialog.open) {
        return;
      }
      const kept = this.#keptSelection;
      this.#active = null;
      this.#keptSelection = null;
      this.#restoreSelection(kept);
    });
  }

  /** @returns {boolean} */
  get isOpen() {
    return this.#el.dialog.open;
  }

  /**
   * Opens the dialog to write a comment on a selection; the text stays selected behind it.
   * @param {TextSelectionSnapshot} selection
   */
  openNew(selection) {
    this.#active = { mode: "new", selection };
    const current = this.#document.getSelection();
    this.#keptSelection = current && current.rangeCount > 0 ? current.getRangeAt(0).cloneRange() : null;
    this.#fill({
      title: "Adicionar comentário",
      passage: selection.text,
      pageNumber: selection.pageNumber,
      comment: "",
      deletable: false,
    });
    this.#openAndFocus(false);
  }

  /**
   * Opens the dialog to edit a stored comment.
   * @param {{ pageNumber: number, annotation: Annotation }} target
   */
  openExisting({ pageNumber, annotation }) {
    this.#hideSelectionToolbar(true);
    this.#keptSelection = null;
    this.#active = { mode: "edit", pageNumber, annotationId: annotation.id };
    this.#fill({
      title: "Editar comentário",
      passage: annotation.text || MISSING_PASSAGE_TEXT,
      pageNumber,
      comment: typeof annotation.comment === "string" ? annotation.comment : "",
      deletable: true,
    });
    this.#openAndFocus(true);
  }

  /** Closes the dialog, if open, and forgets the comment being edited; what was typed is lost. */
  close() {
    this.#active = null;
    this.#keptSelection = null;
    if (this.#el.dialog.open) {
      this.#el.dialog.close();
    }
  }

  /** Closes the dialog and gives back the text selection that a new comment was opened on. */
  #cancel() {
    const kept = this.#keptSelection;
    this.close();
    this.#restoreSelection(kept);
  }

  /** @param {Range | null} range */
  #restoreSelection(range) {
    const selection = this.#document.getSelection();
    if (range && selection && range.startContainer.isConnected) {
      selection.removeAllRanges();
      selection.addRange(range);
    }
  }

  /**
   * @param {{ title: string, passage: string, pageNumber: number, comment: string, deletable: boolean }} content
   */
  #fill({ title, passage, pageNumber, comment, deletable }) {
    const el = this.#el;
    el.title.textContent = title;
    el.preview.textContent = passage;
    el.preview.title = passage;
    el.pageLabel.textContent = `Página ${pageNumber}`;
    el.input.value = comment;
    el.deleteButton.hidden = !deletable;
  }

  /** @param {boolean} caretAtEnd */
  #openAndFocus(caretAtEnd) {
    const { dialog, input } = this.#el;
    if (!dialog.open) {
      dialog.showModal();
    }
    requestAnimationFrame(() => {
      input.focus();
      if (caretAtEnd) {
        input.setSelectionRange(input.value.length, input.value.length);
      }
    });
  }

  #save() {
    const active = this.#active;
    const comment = this.#el.input.value.trim();
    if (!comment || !active) {
      this.#el.input.focus();
      this.#showToast("Escreva o comentário antes de salvar.");
      return;
    }
    const saved =
      active.mode === "new"
        ? this.#engine.addComment(active.selection, comment)
        : this.#engine.updateComment(active.pageNumber, active.annotationId, comment);
    if (!saved) {
      return;
    }
    this.#document.getSelection()?.removeAllRanges();
    this.close();
    this.#showToast("Comentário salvo.");
  }

  #delete() {
    const active = this.#active;
    if (active?.mode !== "edit") {
      return;
    }
    this.#engine.deleteAnnotation(active.pageNumber, active.annotationId);
    this.close();
    this.#showToast("Comentário excluído.");
  }
}
