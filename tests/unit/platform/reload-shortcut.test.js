import assert from "node:assert/strict";
import { test } from "node:test";

import { isReloadShortcut } from "../../../web/src/platform/reload-shortcut.js";

test("reload keys: F5 with any modifier, R only with Ctrl or Meta", async (t) => {
  const cases = [
    [{ key: "F5" }, true],
    [{ key: "f5" }, true],
    [{ key: "F5", shiftKey: true }, true],
    [{ key: "F5", ctrlKey: true }, true],
    [{ key: "r", ctrlKey: true }, true],
    [{ key: "R", ctrlKey: true, shiftKey: true }, true],
    [{ key: "r", ctrlKey: true, altKey: true }, true],
    [{ key: "r", metaKey: true }, true],
    [{ key: "r", altKey: true }, false],
    [{ key: "r" }, false],
    [{ key: "R", shiftKey: true }, false],
    [{ key: "F4" }, false],
    [{ key: "F15" }, false],
    [{ key: "t", ctrlKey: true }, false],
    [{ key: "Control", ctrlKey: true }, false],
    [{ ctrlKey: true }, false],
  ];
  for (const [event, expected] of cases) {
    await t.test(JSON.stringify(event), () => {
      assert.equal(isReloadShortcut(event), expected);
    });
  }
});
