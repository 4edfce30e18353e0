// Which command each key press stands for, and the Escape cascade's one-layer-per-press rule.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { escapeCascade, isMenuLetterKey, keyCommand } from "../../../web/src/chrome/keyboard-map.js";

const NOTHING_OPEN = {
  commentDialogOpen: false,
  unsavedDialogOpen: false,
  selectionToolbarShown: false,
  hasDocument: true,
};

const field = (tagName, type) => ({ tagName, type });
const editable = { tagName: "DIV", isContentEditable: true };

/** @param {any} decision */
const summary = (decision) =>
  decision &&
  [decision.command, decision.tool ?? decision.group ?? "", decision.preventDefault ? "suppressed" : "kept"]
    .join(" ")
    .replace("  ", " ");

describe("keyboard map decisions", () => {
  test("shortcut table", async (t) => {
    const cases = [
      ["Ctrl+O opens the file chooser", { key: "o", ctrlKey: true }, "openFile suppressed"],
      ["Cmd+O works like Ctrl+O", { key: "o", metaKey: true }, "openFile suppressed"],
      ["Ctrl+P prints", { key: "p", ctrlKey: true }, "print suppressed"],
      ["Ctrl+Shift+S saves a copy", { key: "S", ctrlKey: true, shiftKey: true }, "saveAs suppressed"],
      ["Ctrl+S alone is not handled", { key: "s", ctrlKey: true }, null],
      ["Ctrl+Z undoes", { key: "z", ctrlKey: true }, "undo suppressed"],
      ["Cmd+Z undoes", { key: "z", metaKey: true }, "undo suppressed"],
      ["Ctrl+Shift+Z redoes", { key: "Z", ctrlKey: true, shiftKey: true }, "redo suppressed"],
      ["Ctrl+Y redoes", { key: "y", ctrlKey: true }, "redo suppressed"],
      ["a plain z does nothing", { key: "z" }, null],
      ["ArrowLeft goes back a page", { key: "ArrowLeft" }, "previousPage kept"],
      ["ArrowRight goes on a page", { key: "ArrowRight" }, "nextPage kept"],
      ["v selects the selection tool", { key: "v" }, "selectTool select kept"],
      ["Shift+V too", { key: "V", shiftKey: true }, "selectTool select kept"],
      ["Ctrl+V too", { key: "v", ctrlKey: true }, "selectTool select kept"],
      ["Ctrl+H selects text highlighting", { key: "h", ctrlKey: true }, "selectTool highlight kept"],
      ["Alt+H too", { key: "h", altKey: true }, "selectTool highlight kept"],
      ["p selects the pen group's variant", { key: "p" }, "selectGroup pen kept"],
      ["Ctrl+L selects the line group's variant", { key: "l", ctrlKey: true }, "selectGroup line kept"],
      ["r selects the shape group's variant", { key: "r" }, "selectGroup shape kept"],
      ["Ctrl+E selects the eraser", { key: "e", ctrlKey: true }, "selectTool eraser kept"],
      ["other keys do nothing", { key: "x" }, null],
      ["b is left to the blur menu", { key: "b" }, null],
      ["Escape with nothing open runs the cascade", { key: "Escape" }, "escapeCascade kept"],
    ];
    for (const [name, event, expected] of cases) {
      await t.test(name, () => {
        assert.equal(summary(keyCommand(event, NOTHING_OPEN)), expected);
      });
    }
  });

  test("Escape closes the topmost open layer first", async (t) => {
    const cases = [
      [{ commentDialogOpen: true, unsavedDialogOpen: true, selectionToolbarShown: true }, "closeCommentDialog kept"],
      [{ unsavedDialogOpen: true, selectionToolbarShown: true }, "cancelUnsavedDecision suppressed"],
      [{ selectionToolbarShown: true }, "hideSelectionToolbar kept"],
    ];
    for (const [open, expected] of cases) {
      await t.test(JSON.stringify(open), () => {
        assert.equal(summary(keyCommand({ key: "Escape" }, { ...NOTHING_OPEN, ...open })), expected);
      });
    }
  });

  test("arrows without a document do nothing; other keys still act", () => {
    const noDocument = { ...NOTHING_OPEN, hasDocument: false };
    assert.equal(keyCommand({ key: "ArrowLeft" }, noDocument), null);
    assert.equal(keyCommand({ key: "ArrowRight" }, noDocument), null);
    assert.equal(summary(keyCommand({ key: "e" }, noDocument)), "selectTool eraser kept");
  });

  test("the map keeps out of fields the user types in, but not out of colour inputs, sliders and buttons", async (t) => {
    const cases = [
      ["comment textarea", field("TEXTAREA"), null],
      ["page number input", field("INPUT", "number"), null],
      ["text input", field("INPUT", "text"), null],
      ["drop-down list", field("SELECT"), null],
      ["editable element", editable, null],
      ["colour input", field("INPUT", "color"), "selectTool select kept"],
      ["range slider", field("INPUT", "range"), "selectTool select kept"],
      ["dialog button", field("BUTTON", "submit"), "selectTool select kept"],
    ];
    for (const [name, target, expected] of cases) {
      await t.test(name, () => {
        assert.equal(summary(keyCommand({ key: "v", target }, NOTHING_OPEN)), expected);
      });
    }
    assert.equal(
      keyCommand({ key: "z", ctrlKey: true, target: field("TEXTAREA") }, NOTHING_OPEN),
      null,
      "Ctrl+Z in a field is the field's own undo",
    );
    assert.equal(
      keyCommand({ key: "Escape", target: field("TEXTAREA") }, { ...NOTHING_OPEN, commentDialogOpen: true }),
      null,
    );
  });
});

describe("tool menu letters", () => {
  test("plain and shifted letters outside fields; never with Ctrl, Alt or Meta; a colour input counts as a field", async (t) => {
    const cases = [
      ["h", { key: "h" }, "h", true],
      ["Shift+H", { key: "H", shiftKey: true }, "h", true],
      ["Ctrl+H", { key: "h", ctrlKey: true }, "h", false],
      ["Alt+H", { key: "h", altKey: true }, "h", false],
      ["Meta+B", { key: "b", metaKey: true }, "b", false],
      ["another letter", { key: "g" }, "h", false],
      ["b on a range slider", { key: "b", target: field("INPUT", "range") }, "b", true],
      ["b on the colour input", { key: "b", target: field("INPUT", "color") }, "b", false],
      ["h in the comment field", { key: "h", target: field("TEXTAREA") }, "h", false],
      ["h in an editable element", { key: "h", target: editable }, "h", false],
      ["h on a button", { key: "h", target: field("BUTTON", "button") }, "h", true],
    ];
    for (const [name, event, letter, taken] of cases) {
      await t.test(name, () => {
        assert.equal(isMenuLetterKey(event, letter), taken);
      });
    }
  });
});

describe("Escape cascade", () => {
  test("returns to the selection tool only when it found nothing open and no tool button focused", async (t) => {
    const closed = { panelOpen: false, menuShown: false, toolButtonFocused: false };
    const cases = [
      ["nothing open, pen current", { ...closed, currentTool: "pen" }, { closePanel: false, selectSelectTool: true }],
      [
        "nothing open, select current",
        { ...closed, currentTool: "select" },
        { closePanel: false, selectSelectTool: false },
      ],
      ["panel open", { ...closed, panelOpen: true, currentTool: "pen" }, { closePanel: true, selectSelectTool: false }],
      [
        "a menu shown",
        { ...closed, menuShown: true, currentTool: "pen" },
        { closePanel: false, selectSelectTool: false },
      ],
      [
        "a tool button focused",
        { ...closed, toolButtonFocused: true, currentTool: "blur" },
        { closePanel: false, selectSelectTool: false },
      ],
    ];
    for (const [name, state, expected] of cases) {
      await t.test(name, () => {
        assert.deepEqual(escapeCascade(state), expected);
      });
    }
  });
});
