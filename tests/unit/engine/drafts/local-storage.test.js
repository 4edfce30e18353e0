import { test } from "node:test";
import assert from "node:assert/strict";

import { WebAnnotationStorage } from "../../../../web/src/engine/drafts/draft-store.js";
import { UnreachableStorage } from "../../../../web/src/engine/drafts/local-storage.js";
import { penDraft } from "../../../support/records.js";

test("a draft store whose place could not be opened shows no marks and reports every write as failed", () => {
  const cause = new Error("O programa não devolveu os rascunhos das anotações.");
  const store = new WebAnnotationStorage(new UnreachableStorage(cause));
  assert.deepEqual(store.load("doc"), {});
  assert.throws(() => store.save("doc", penDraft("a")), cause);
  store.queue("doc", penDraft("b"));
  assert.deepEqual(store.flush(), { written: [], failed: [{ documentId: "doc", error: cause }] });
  assert.throws(() => store.clear("doc"), cause);
});
