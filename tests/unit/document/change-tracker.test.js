import assert from "node:assert/strict";
import { test } from "node:test";

import { DocumentChangeTracker } from "../../../web/src/document/change-tracker.js";

test("the change flag starts clear, and both ways of settling clear it until the next change", async (t) => {
  for (const settle of ["markExported", "reset"]) {
    await t.test(settle, () => {
      const tracker = new DocumentChangeTracker();
      assert.equal(tracker.hasUnexportedChanges, false);
      tracker.markChanged();
      assert.equal(tracker.hasUnexportedChanges, true);
      tracker[settle]();
      assert.equal(tracker.hasUnexportedChanges, false);
      tracker.markChanged();
      assert.equal(tracker.hasUnexportedChanges, true, "then a new change");
    });
  }
});
