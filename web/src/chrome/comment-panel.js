// The comment panel: every comment of the shown document as a card, in page order, with its count.

import { collectComments } from "../engine/comments/comment-list.js";

/** @typedef {import("../engine/records.js").DocumentAnnotations} DocumentAnnotations */
/** @typedef {import("../engine/comments/comment-list.js").ListedComment} ListedComment */

/**
 * @typedef {Object} CommentPanelElements
 * @property {HTMLButtonElement} toggleButton `commentsButton`
 * @property {HTMLElement} panel `commentsPanel`
 * @property {HTMLButtonElement} closeButton `closeCommentsButton`
 * @property {HTMLElement} count `commentsCount`
 * @property {HTMLElement} badge `commentsCountBadge`
 * @property {HTMLElement} list `commentsList`
 * @property {HTMLElement} emptyState `commentsEmptyState`
 * @property {HTMLButtonElement} exportButton `exportCommentsButton`
 */

/**
 * @typedef {Object} CommentPanelCallbacks
 * @property {(comment: ListedComment) => void} onNavigate a card was clicked
 * @property {(comment: ListedComment) => void} onEdit a card's edit button was clicked
 * @property {() => void} onExport the export button was clicked
 */

/**
 * @param {string} tag
 * @param {string} className
 * @param {string} [text] set as plain text
 */
function createElement(tag, className, text) {
  const element = document.createElement(tag);
  element.className = className;
  if (text !== undefined) {
    element.textContent = text;
  }
  return element;
}

/** @param {ListedComment} comment */
function createCard(comment) {
  const card = createElement("article", "comment-card");
  card.dataset.commentId = comment.id;
  card.dataset.pageNumber = String(comment.pageNumber);

  const main = /** @type {HTMLButtonElement} */ (createElement("button", "comment-card-main"));
  main.type = "button";
  main.dataset.commentAction = "navigate";
  main.title = `Ir ao comentário na página ${comment.pageNumber}`;
  main.append(
    createElement("span", "comment-page", `Página ${comment.pageNumber}`),
    createElement("span", "comment-excerpt", comment.text),
    createElement("span", "comment-text", comment.comment),
  );

  const edit = /** @type {HTMLButtonElement} */ (createElement("button", "comment-edit-button", "Editar"));
  edit.type = "button";
  edit.dataset.commentAction = "edit";
  edit.title = "Editar comentário";
  edit.setAttribute("aria-label", `Editar comentário da página ${comment.pageNumber}`);

  card.append(main, edit);
  return card;
}

export class CommentPanel {
  /** @type {ListedComment[]} the comments last listed */
  #comments = [];
  /** Whether the list and counts have been written once: before that they hold the page's own text. */
  #listedOnce = false;

  #el;

  #callbacks;

  /**
   * @param {CommentPanelElements} elements
   * @param {CommentPanelCallbacks} callbacks
   */
  constructor(elements, callbacks) {
    this.#el = elements;
    this.#callbacks = callbacks;
    elements.toggleButton.addEventListener("click", () => this.toggle());
    elements.closeButton.addEventListener("click", () => this.close());
    elements.exportButton.addEventListener("click", () => this.#callbacks.onExport());
    elements.list.addEventListener("click", (event) => this.#onListClick(event));
  }

  /**
   * Enables or disables the toggle button; a disabled panel is closed too.
   * @param {boolean} enabled
   */
  setEnabled(enabled) {
    this.#el.toggleButton.disabled = !enabled;
    if (!enabled) {
      this.close();
    }
  }

  /**
   * Lists the comments of a record map anew. When they are the same records on the same pages as
   * listed, the list is left as it stands: every stroke's commit comes here, and rebuilding the cards
   * and counts took a good part of its frame.
   * @param {DocumentAnnotations} annotations
   */
  update(annotations) {
    const comments = collectComments(annotations);
    const listed = this.#comments;
    const unchanged =
      this.#listedOnce &&
      comments.length === listed.length &&
      comments.every((item, i) => item.annotation === listed[i].annotation && item.pageNumber === listed[i].pageNumber);
    if (unchanged) {
      return;
    }
    this.#listedOnce = true;
    this.#comments = comments;
    const el = this.#el;
    const count = String(comments.length);
    el.count.textContent = count;
    el.badge.textContent = count;
    el.badge.hidden = comments.length === 0;
    el.emptyState.hidden = comments.length !== 0;
    el.exportButton.disabled = comments.length === 0;
    el.list.replaceChildren(...comments.map(createCard));
  }

  toggle() {
    if (this.isOpen()) {
      this.close();
    } else {
      this.open();
    }
  }

  open() {
    const el = this.#el;
    if (el.toggleButton.disabled) {
      return;
    }
    this.#showOpen(true);
    el.closeButton.focus({ preventScroll: true });
  }

  close() {
    if (!this.#el.panel.hidden) {
      this.#showOpen(false);
    }
  }

  /** @param {boolean} open */
  #showOpen(open) {
    const el = this.#el;
    el.panel.hidden = !open;
    el.panel.ownerDocument.body.classList.toggle("comments-open", open);
    el.toggleButton.classList.toggle("active", open);
    el.toggleButton.setAttribute("aria-expanded", String(open));
  }

  /** @returns {boolean} */
  isOpen() {
    return !this.#el.panel.hidden;
  }

  /** @param {MouseEvent} event */
  #onListClick(event) {
    if (!(event.target instanceof Element)) {
      return;
    }
    const action = event.target.closest("[data-comment-action]")?.getAttribute("data-comment-action");
    const card = event.target.closest("[data-comment-id]");
    const comment = this.#comments.find((item) => item.id === card?.getAttribute("data-comment-id"));
    if (!card || !comment) {
      return;
    }
    if (action === "edit") {
      this.#callbacks.onEdit(comment);
    } else if (action === "navigate") {
      for (const other of this.#el.list.querySelectorAll(".comment-card")) {
        other.classList.toggle("active", other === card);
      }
      this.#callbacks.onNavigate(comment);
    }
  }
}
