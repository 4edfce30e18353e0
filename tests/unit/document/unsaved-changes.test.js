// The unsaved-changes dialog built in node over a stand-in dialog: an answer whose draft write is still
// on its way when Escape ends its request acts on no later request.
import { describe, test } from "node:test";
import assert from "node:assert/strict";

import { DRAFT_STILL_NOT_STORED, UnsavedChangesDialog } from "../../../web/src/document/unsaved-changes.js";

/** Lets every pending promise reaction run. */
const settle = () => new Promise((resolve) => setImmediate(resolve));

/** A modal dialog with the four answer buttons. */
class FakeDialog extends EventTarget {
  open = false;
  buttons = ["cancel", "discard", "keep-draft", "export"].map((action) => ({ action, disabled: false }));
  showModal() {
    this.open = true;
  }
  close() {
    this.open = false;
  }
  querySelectorAll() {
    return this.buttons;
  }
  /** Escape on the modal dialog. */
  pressEscape() {
    this.dispatchEvent(new Event("cancel", { cancelable: true }));
  }
  get busy() {
    return this.buttons.every((button) => button.disabled);
  }
}

/** @param {string} id */
function changedTab(id) {
  let changed = true;
  return {
    id,
    fileName: `${id}.pdf`,
    documentId: `doc-${id}`,
    annotations: {},
    changes: {
      get hasUnexportedChanges() {
        return changed;
      },
      reset() {
        changed = false;
      },
    },
  };
}

/**
 * @param {{ storeDraft: (session: any) => Promise<boolean>, saveAs?: (session: any) => Promise<boolean> }} options
 */
function dialogOver({ storeDraft, saveAs = async () => false }) {
  const dialog = new FakeDialog();
  const draftWarning = { textContent: "", hidden: true };
  const tabs = [changedTab("a"), changedTab("b")];
  let current = tabs[0];
  const unsaved = new UnsavedChangesDialog({
    dialog: /** @type {any} */ (dialog),
    title: null,
    draftWarning: /** @type {any} */ (draftWarning),
    tabs: /** @type {any} */ ({
      current: () => current,
      find: (id) => tabs.find((tab) => tab.id === id) ?? null,
      all: () => tabs,
      refresh() {},
    }),
    whenTabShown: async (session, step) => {
      current = session;
      return step();
    },
    saveAs,
    discardChanges() {},
    isDraftStored: () => true,
    storeDraft,
  });
  return { unsaved, dialog, draftWarning, tabs };
}

describe("unsaved-changes dialog: a draft write that lands after Escape", () => {
  const cases = [
    { name: "the write failed", stored: false },
    { name: "the write succeeded", stored: true },
  ];
  for (const { name, stored } of cases) {
    test(name, async () => {
      /** @type {(stored: boolean) => void} */
      let landWrite = () => {};
      const { unsaved, dialog, draftWarning, tabs } = dialogOver({
        storeDraft: () =>
          new Promise((resolve) => {
            landWrite = resolve;
          }),
        saveAs: () => new Promise(() => {}),
      });
      const first = unsaved.resolveActiveUnsavedChanges(tabs[0]);
      await settle();
      const keeping = unsaved.handleUnsavedDecision("keep-draft");
      assert.equal(dialog.busy, true, "the buttons wait for the write");
      dialog.pressEscape();
      assert.equal(await first, false, "Escape keeps editing");

      // The next request's dialog comes up, and its own save-as makes its buttons wait.
      const second = unsaved.resolveActiveUnsavedChanges(tabs[1]);
      await settle();
      assert.equal(dialog.open, true);
      void unsaved.handleUnsavedDecision("export");
      assert.equal(dialog.busy, true);

      landWrite(stored);
      await keeping;
      assert.equal(dialog.busy, true, "the save under way keeps the next request's buttons waiting");
      assert.equal(draftWarning.hidden, true, "the next request's dialog tells nothing of the first tab's draft");
      assert.notEqual(draftWarning.textContent, DRAFT_STILL_NOT_STORED);
      assert.equal(tabs[0].changes.hasUnexportedChanges, true, "the answer ended by Escape settles nothing");
      assert.equal(dialog.open, true, "the next request's dialog stays up");
      unsaved.finishUnsavedDecision(false);
      assert.equal(await second, false);
    });
  }
});
