/**
 * The tab bar: one tab per open document, in the order the documents were opened. It records the tabs,
 * knows which one is current, draws the bar and reports clicks; every load, switch and close is the
 * document controller's decision.
 */
import { DocumentChangeTracker } from "./change-tracker.js";

/**
 * A document's marks: page number (as text) to that page's records, as the annotation engine keeps them.
 * @typedef {Record<string, Array<{ id: string, type: string }>>} DocumentAnnotations
 */

/**
 * The view of one tab between visits, held in memory only.
 * @typedef {Object} DocumentViewState
 * @property {number} pageNumber current page, 1-based
 * @property {number} scale CSS pixels per PDF point
 */

/**
 * One open document.
 * @typedef {Object} DocumentTabSession
 * @property {string} id unique within the page
 * @property {File} file the file as it was opened; every load of the tab reads it again
 * @property {string} fileName the file's name when the tab was added
 * @property {string} documentId document identity found at the latest load; "" before the first
 * @property {DocumentAnnotations|null} annotations the tab's records; null before the first load
 * @property {DocumentViewState|null} viewState null before the first layout
 * @property {DocumentChangeTracker} changes
 */

/**
 * @typedef {Object} DocumentTabsOptions
 * @property {HTMLElement} container the bar, hidden while it holds no tab
 * @property {HTMLElement} list the element that holds the tab elements
 * @property {HTMLElement|null} [addButton]
 * @property {(id: string) => void} [onActivate] a click on a tab's main button
 * @property {(id: string) => void} [onClose] a click on a tab's close button
 * @property {() => void} [onAdd] a click on the add button
 */

/** @returns {string} */
function newTabId() {
  if (typeof globalThis.crypto?.randomUUID === "function") {
    return globalThis.crypto.randomUUID();
  }
  return `document-${Date.now()}-${Math.random().toString(16).slice(2)}`;
}

export class DocumentTabs {
  /** @type {DocumentTabSession[]} */
  #tabs = [];

  #currentId = "";

  #container;

  #list;

  #callbacks;

  /** @param {DocumentTabsOptions} options */
  constructor({ container, list, addButton = null, onActivate = () => {}, onClose = () => {}, onAdd = () => {} }) {
    this.#container = container;
    this.#list = list;
    this.#callbacks = { onActivate, onClose, onAdd };
    list.addEventListener("click", (event) => this.#onListClick(event));
    addButton?.addEventListener("click", () => this.#callbacks.onAdd());
  }

  /**
   * Appends a tab for the file and makes it current.
   * @param {File} file
   * @returns {DocumentTabSession}
   */
  add(file) {
    /** @type {DocumentTabSession} */
    const session = {
      id: newTabId(),
      file,
      fileName: String(file.name),
      documentId: "",
      annotations: null,
      viewState: null,
      changes: new DocumentChangeTracker(),
    };
    this.#tabs.push(session);
    this.#currentId = session.id;
    this.#render();
    return session;
  }

  /** @returns {DocumentTabSession|null} */
  current() {
    return this.find(this.#currentId);
  }

  /** @returns {readonly DocumentTabSession[]} the tabs in bar order */
  all() {
    return Object.freeze([...this.#tabs]);
  }

  /**
   * @param {string} id
   * @returns {DocumentTabSession|null}
   */
  find(id) {
    return (id && this.#tabs.find((tab) => tab.id === id)) || null;
  }

  /**
   * The leftmost tab, other than `exceptId`, that holds the document; none for an empty identity.
   * @param {string} documentId
   * @param {string} [exceptId]
   * @returns {DocumentTabSession|null}
   */
  findByDocumentId(documentId, exceptId = "") {
    if (!documentId) {
      return null;
    }
    return this.#tabs.find((tab) => tab.id !== exceptId && tab.documentId === documentId) ?? null;
  }

  /** @param {string} id */
  setActive(id) {
    if (!this.find(id)) {
      return;
    }
    this.#currentId = id;
    this.#render();
  }

  /** Redraws the bar after a change of a tab's flag or records. */
  refresh() {
    this.#render();
  }

  /**
   * Takes a tab out of the bar. When it was current, its right neighbour becomes current, or its left
   * neighbour when it was the last tab.
   * @param {string} id
   * @returns {string|null} the current tab's id afterwards
   */
  remove(id) {
    const index = this.#tabs.findIndex((tab) => tab.id === id);
    if (index === -1) {
      return this.current()?.id ?? null;
    }
    this.#tabs.splice(index, 1);
    if (id === this.#currentId) {
      this.#currentId = this.#tabs[Math.min(index, this.#tabs.length - 1)]?.id ?? "";
    }
    this.#render();
    return this.current()?.id ?? null;
  }

  /** @returns {boolean} whether any tab has changes not yet exported */
  hasUnexportedChanges() {
    return this.#tabs.some((tab) => tab.changes.hasUnexportedChanges);
  }

  #render() {
    const open = this.#tabs.length > 0;
    this.#container.hidden = !open;
    this.#container.ownerDocument.body.classList.toggle("tabs-open", open);
    const fragment = this.#container.ownerDocument.createDocumentFragment();
    for (const tab of this.#tabs) {
      fragment.append(this.#renderTab(tab));
    }
    this.#list.replaceChildren(fragment);
  }

  /**
   * File names reach the page only as text and attribute values, never as markup.
   * @param {DocumentTabSession} tab
   */
  #renderTab(tab) {
    const doc = this.#container.ownerDocument;
    const isCurrent = tab.id === this.#currentId;
    const element = doc.createElement("div");
    element.className = "document-tab";
    element.dataset.tabId = tab.id;
    element.classList.toggle("active", isCurrent);
    element.classList.toggle("dirty", tab.changes.hasUnexportedChanges);

    const main = doc.createElement("button");
    main.type = "button";
    main.className = "document-tab-main";
    main.dataset.tabAction = "activate";
    main.title = tab.fileName;
    main.setAttribute("role", "tab");
    main.setAttribute("aria-selected", String(isCurrent));
    main.setAttribute("aria-label", `Abrir aba ${tab.fileName}`);
    const marker = doc.createElement("span");
    marker.className = "document-tab-marker";
    marker.setAttribute("aria-hidden", "true");
    const label = doc.createElement("span");
    label.className = "document-tab-label";
    label.textContent = tab.fileName;
    main.append(marker, label);

    const close = doc.createElement("button");
    close.type = "button";
    close.className = "document-tab-close";
    close.dataset.tabAction = "close";
    close.title = `Fechar ${tab.fileName}`;
    close.setAttribute("aria-label", `Fechar aba ${tab.fileName}`);
    close.textContent = "\u00d7";

    element.append(main, close);
    return element;
  }

  /** @param {MouseEvent} event */
  #onListClick(event) {
    const target = event.target;
    if (!(target instanceof Element)) {
      return;
    }
    const id = target.closest("[data-tab-id]")?.getAttribute("data-tab-id");
    const action = target.closest("[data-tab-action]")?.getAttribute("data-tab-action");
    if (!id || !action) {
      return;
    }
    if (action === "close") {
      this.#callbacks.onClose(id);
    } else if (action === "activate") {
      this.#callbacks.onActivate(id);
    }
  }
}
