// A damaged draft on the real page: a stored draft with one bad value gives back what it can, and is kept
// untouched beside the new draft. The other draft tests: app-drafts.test.js.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import {
  appBrowserForTests,
  DRAFT_PREFIX,
  fixturePdfsBeforeTests,
  labelledPdfId,
  pdfFile,
  STROKE_AREA,
  TEST_TIMEOUT,
} from "./support/app-harness.js";
import { point, twoPointRecord } from "../support/records.js";

const BACKUP_PREFIX = "brisel-pdf-leve:v1-unreadable:";
const PARTLY_READ = "Algumas anotações salvas deste PDF não puderam ser restauradas.";

/** A stored line across {@link STROKE_AREA}, with a field of a later version that must survive. */
const KEPT_LINE = twoPointRecord("line", {
  id: "kept-line",
  color: "#2563eb",
  thicknessRatio: 0.006,
  start: point(0.25, 0.35),
  end: point(0.55, 0.35),
  later: { notes: ["a", { depth: [1, 2] }] },
});

/** Where the test's own stroke goes, below the stored line. */
const NEW_STROKE_AREA = { x: 0.2, y: 0.55, width: 0.4, height: 0.1 };

describe("a stored draft with one bad value shows its valid marks and is kept after a new stroke", () => {
  // One browser for the file, a fresh context for each test: a browser start costs seconds on a busy machine.
  const { withApp } = appBrowserForTests();
  const pdfs = fixturePdfsBeforeTests();

  const line = JSON.stringify(KEPT_LINE);
  const wrapped = (pages) => `{"version":2,"annotations":${pages}}`;
  const deep = `${"[".repeat(20_000)}${"]".repeat(20_000)}`;
  const cases = [
    ["a record whose id is 7", wrapped(`{"1":[${line},{"id":7,"type":"pen","points":[]}]}`)],
    ["a page key 1.5", wrapped(`{"1":[${line}],"1.5":[${line}]}`)],
    ["version 3", `{"version":3,"annotations":{"1":[${line}]}}`],
    ["truncated JSON", wrapped(`{"1":[${line}],"2":[{"id":"p","type":"pen","points":[{"x":0.1,"y`)],
    ["a value nested 20,000 deep", wrapped(`{"1":[${line},{"id":"d","type":"future","deep":${deep}}]}`)],
  ];
  for (const [name, stored] of cases) {
    test(name, TEST_TIMEOUT, async () => {
      const id = labelledPdfId("alpha");
      await withApp(async (app) => {
        await app.page.evaluate(([key, text]) => localStorage.setItem(key, text), [DRAFT_PREFIX + id, stored]);
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        assert.equal((await app.outputs()).toasts.at(-1), `PDF aberto em uma nova aba. ${PARTLY_READ}`);
        assert.ok((await app.inkIn(STROKE_AREA)) > 0, "the valid line is on screen");
        assert.deepEqual((await app.tabs()).dirty, []);

        await app.page.evaluate(() => BriselApp.selectTool("line"));
        await app.drag({ x: 0.25, y: 0.6 }, { x: 0.55, y: 0.6 });
        assert.ok((await app.inkIn(NEW_STROKE_AREA)) > 0);
        assert.equal(await app.text("statusText"), "Anotações salvas automaticamente.");
        const page1 = (await app.drafts())[id]["1"];
        assert.deepEqual(page1[0], KEPT_LINE, "the valid line is stored again as it was");
        assert.equal(page1.length, 2);
        const backup = await app.page.evaluate((key) => localStorage.getItem(key), BACKUP_PREFIX + id);
        assert.equal(backup, stored, "the stored draft is kept untouched");
        assert.deepEqual(
          app.errors.filter((error) => /call stack/i.test(error)),
          [],
        );
      });
    });
  }
});
