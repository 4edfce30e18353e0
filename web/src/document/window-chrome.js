// The window's controls around the document: the page controls, the tool palette, the selection
// toolbar, the comment dialog and panel, and the keyboard map, wired to the one engine and viewer and
// to the controller's actions.
import { CommentDialog } from "../chrome/comment-dialog.js";
import { CommentPanel } from "../chrome/comment-panel.js";
import { elementsById } from "../chrome/dom.js";
import { KeyboardMap } from "../chrome/keyboard-map.js";
import { PageControls } from "../chrome/page-controls.js";
import { releaseFocusOnPagePress } from "../chrome/page-press-focus.js";
import { SelectionAutoScroll } from "../chrome/selection-auto-scroll.js";
import { SelectionToolbar } from "../chrome/selection-toolbar.js";
import { ToolPalette } from "../chrome/tool-palette.js";
import { toolPreferences } from "../engine/tool-preferences.js";

/** @typedef {import("../viewer/pdf-viewer.js").PdfViewer} PdfViewer */
/** @typedef {import("../engine/records.js").Annotation} Annotation */

const ELEMENT_IDS = Object.freeze([
  "viewerArea",
  "textSelectionToolbar",
  "commentDialog",
  "commentDialogTitle",
  "commentPageLabel",
  "commentSelectionPreview",
  "commentInput",
  "deleteCommentButton",
  "commentsButton",
  "commentsPanel",
  "closeCommentsButton",
  "commentsCount",
  "commentsCountBadge",
  "commentsList",
  "commentsEmptyState",
  "exportCommentsButton",
]);

/**
 * What the controls ask of the controller.
 * @typedef {Object} ChromeActions
 * @property {(action: () => Promise<unknown>, options?: { loading?: boolean, text?: string }) => Promise<void>} safeAction
 *   runs a viewer action while a document is shown, reporting its failure
 * @property {() => void} undo
 * @property {() => void} redo
 * @property {() => void} openFileChooser
 * @property {() => Promise<unknown>} print
 * @property {() => Promise<unknown>} saveAs
 * @property {() => Promise<void>} exportComments
 * @property {() => boolean} unsavedDialogOpen
 * @property {() => void} cancelUnsavedDecision answers the unsaved-changes dialog with "keep editing"
 * @property {(text: string) => void} setStatus
 * @property {(message: string) => void} showToast
 */

/**
 * @typedef {Object} WindowChromeOptions
 * @property {Document} document
 * @property {Window} window
 * @property {any} engine the one annotation engine
 * @property {PdfViewer} viewer the one viewer
 * @property {ChromeActions} actions
 */

export class WindowChrome {
  #document;

  #window;

  #viewer;

  #actions;

  #pageControls;

  #palette;

  #commentDialog;

  #selectionToolbar;

  #commentPanel;

  /** @param {WindowChromeOptions} options */
  constructor({ document, window, engine, viewer, actions }) {
    const el = elementsById(document, ELEMENT_IDS);
    this.#document = document;
    this.#window = window;
    this.#viewer = viewer;
    this.#actions = actions;
    this.#pageControls = new PageControls({
      document,
      viewer: () => viewer,
      safeAction: actions.safeAction,
      undo: actions.undo,
      redo: actions.redo,
      setStatus: actions.setStatus,
    });
    this.#palette = new ToolPalette({
      document,
      engine,
      viewer,
      preferences: toolPreferences,
      setStatus: actions.setStatus,
      hideSelectionToolbar: () => this.hideSelectionToolbar(true),
    });
    this.#commentDialog = new CommentDialog({
      elements: {
        dialog: /** @type {HTMLDialogElement} */ (el.commentDialog),
        title: el.commentDialogTitle,
        pageLabel: el.commentPageLabel,
        preview: el.commentSelectionPreview,
        input: /** @type {HTMLTextAreaElement} */ (el.commentInput),
        deleteButton: /** @type {HTMLButtonElement} */ (el.deleteCommentButton),
      },
      document,
      engine,
      showToast: actions.showToast,
      hideSelectionToolbar: (clearSelection) => this.hideSelectionToolbar(clearSelection),
    });
    this.#selectionToolbar = new SelectionToolbar({
      toolbar: el.textSelectionToolbar,
      document,
      viewerArea: el.viewerArea,
      engine,
      preferences: toolPreferences,
      showToast: actions.showToast,
      openNewComment: (selection) => this.#commentDialog.openNew(selection),
    });
    new SelectionAutoScroll({ document, viewerArea: el.viewerArea, currentTool: () => engine.getTool() });
    releaseFocusOnPagePress({ document, viewerArea: el.viewerArea });
    this.#commentPanel = new CommentPanel(
      {
        toggleButton: /** @type {HTMLButtonElement} */ (el.commentsButton),
        panel: el.commentsPanel,
        closeButton: /** @type {HTMLButtonElement} */ (el.closeCommentsButton),
        count: el.commentsCount,
        badge: el.commentsCountBadge,
        list: el.commentsList,
        emptyState: el.commentsEmptyState,
        exportButton: /** @type {HTMLButtonElement} */ (el.exportCommentsButton),
      },
      {
        onNavigate: ({ pageNumber, annotation }) => {
          const y = Number(annotation.rects?.[0]?.y);
          void actions.safeAction(() => viewer.scrollToPoint(pageNumber, Number.isFinite(y) ? y : 0));
        },
        onEdit: ({ pageNumber, annotation }) => this.openExistingComment({ pageNumber, annotation }),
        onExport: () => void actions.exportComments(),
      },
    );
    this.#commentPanel.setEnabled(false);
  }

  /** @returns {PageControls} */
  get pageControls() {
    return this.#pageControls;
  }

  /** @returns {ToolPalette} */
  get palette() {
    return this.#palette;
  }

  /** @returns {CommentPanel} */
  get commentPanel() {
    return this.#commentPanel;
  }

  /**
   * Shows the version and the start tool, and installs the keyboard map.
   * @param {string} version
   */
  start(version) {
    this.#pageControls.showVersion(version);
    this.#palette.start();
    this.#installKeyboardMap();
  }

  /**
   * Offers the actions on a text selection.
   * @param {import("../engine/text-selection.js").TextSelectionSnapshot} selection
   */
  showTextSelection(selection) {
    this.#selectionToolbar.show(selection);
  }

  /**
   * Opens the comment dialog on a stored comment: from its marker on the page or its card.
   * @param {{ pageNumber: number, annotation: Annotation }} target
   */
  openExistingComment(target) {
    this.#commentDialog.openExisting(target);
  }

  /**
   * Hides the selection toolbar.
   * @param {boolean} [clearSelection] whether the text is deselected too
   */
  hideSelectionToolbar(clearSelection = false) {
    this.#selectionToolbar.hide(clearSelection);
  }

  /**
   * Readies the controls for another document: the selection toolbar, the comment dialog (what was typed
   * in it is lost), the comment panel and the tool menus close.
   */
  closeForTransition() {
    this.hideSelectionToolbar(true);
    this.#commentDialog.close();
    this.#commentPanel.close();
    this.#palette.closeToolMenus();
  }

  /** The window's shortcuts, after the tool menus' own keys. */
  #installKeyboardMap() {
    const actions = this.#actions;
    const viewer = this.#viewer;
    new KeyboardMap({
      window: this.#window,
      document: this.#document,
      actions: {
        context: () => ({
          commentDialogOpen: this.#commentDialog.isOpen,
          unsavedDialogOpen: actions.unsavedDialogOpen(),
          selectionToolbarShown: this.#selectionToolbar.isShown,
          hasDocument: viewer.hasDocument(),
        }),
        closeCommentDialog: () => this.#commentDialog.close(),
        cancelUnsavedDecision: actions.cancelUnsavedDecision,
        hideSelectionToolbar: () => this.hideSelectionToolbar(true),
        commentPanel: () => this.#commentPanel,
        closeToolMenus: () => this.#palette.closeToolMenus(),
        currentTool: () => this.#palette.currentTool,
        selectTool: (tool) => this.#palette.selectTool(tool),
        groupVariant: (group) => this.#palette.variant(group),
        openFile: actions.openFileChooser,
        print: actions.print,
        saveAs: actions.saveAs,
        undo: actions.undo,
        redo: actions.redo,
        previousPage: () => actions.safeAction(() => viewer.previous()),
        nextPage: () => actions.safeAction(() => viewer.next()),
      },
    });
  }
}
