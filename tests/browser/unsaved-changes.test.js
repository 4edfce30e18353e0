// The unsaved-changes dialog on the real page: what each of its four answers does to the tab, its draft
// and its flag, the walk over every changed tab, and the browser's own question before leaving.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { appBrowserForTests, labelledPdfId, pdfFile } from "./support/app-harness.js";
import { drawLine, fixturePdfsBeforeTests, TEST_TIMEOUT } from "./support/bridge-fixtures.js";

/** @typedef {import("./support/app-harness.js").AppPage} AppPage */

/**
 * The stored records of page 1 of a document.
 * @param {AppPage} app
 * @param {string} label
 */
async function records(app, label) {
  return (await app.drafts())[labelledPdfId(label)]?.["1"] ?? [];
}

/** @param {AppPage} app */
const dialogOpen = (app) => app.page.evaluate(() => document.getElementById("unsavedDialog").open);

/**
 * Clicks a tab's close button without waiting for the close, which may wait for the dialog.
 * @param {AppPage} app
 * @param {string} name
 */
async function startClosingTab(app, name) {
  await app.page.locator(".document-tab", { hasText: name }).locator(".document-tab-close").click();
  await app.page.waitForFunction(() => document.getElementById("unsavedDialog").open);
}

/**
 * @param {AppPage} app
 * @param {string} action
 */
async function choose(app, action) {
  await app.page.click(`[data-unsaved-action="${action}"]`);
  await app.waitIdle();
}

/**
 * Puts a save channel in the page whose answer the test gives later through `window.finishSave`.
 * @param {AppPage} app
 */
function holdSaveChannel(app) {
  return app.page.evaluate(() => {
    window.saveCalls = 0;
    window.browserPdfSave = globalThis.BriselPdfSave;
    globalThis.BriselPdfSave = {
      save: (bytes, suggestedName) =>
        new Promise((resolve) => {
          window.saveCalls++;
          window.finishSave = (status) =>
            resolve(status === "saved" ? { status, fileName: suggestedName } : { status });
        }),
    };
  });
}

describe("unsaved changes", { concurrency: 2, timeout: 1_200_000 }, () => {
  // One browser for the file, a fresh context for each test, two tests at a time: so the file ends well
  // within a busy machine's limit for a test file.
  const { withApp } = appBrowserForTests();
  const pdfs = fixturePdfsBeforeTests();

  test(
    "closing a tab: no dialog without changes; keep editing and Escape keep it; keep-draft and discard close it",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        await app.chooseFiles([
          pdfFile("alpha.pdf", pdfs.alpha),
          pdfFile("beta.pdf", pdfs.beta),
          pdfFile("gamma.pdf", pdfs.gamma),
        ]);
        await app.closeTab("gamma");
        assert.equal(await dialogOpen(app), false, "an unchanged tab closes without asking");
        assert.deepEqual((await app.tabs()).names, ["alpha.pdf", "beta.pdf"]);

        /** The dialog gone and beta's changed tab still shown. */
        const assertBetaKept = async () => {
          assert.equal(await dialogOpen(app), false);
          assert.deepEqual(await app.tabs(), {
            names: ["alpha.pdf", "beta.pdf"],
            current: "beta.pdf",
            dirty: ["beta.pdf"],
          });
        };
        await drawLine(app);
        await startClosingTab(app, "beta");
        assert.equal(await app.text("unsavedDialogTitle"), "Alterações em \u201cbeta.pdf\u201d");
        await choose(app, "cancel");
        await assertBetaKept();

        await startClosingTab(app, "beta");
        await app.page.keyboard.press("Escape");
        await app.waitIdle();
        await assertBetaKept();

        await startClosingTab(app, "beta");
        await choose(app, "keep-draft");
        assert.deepEqual((await app.tabs()).names, ["alpha.pdf"]);
        assert.equal((await records(app, "beta")).length, 1, "the kept draft stays in the store");
        await app.chooseFiles([pdfFile("beta.pdf", pdfs.beta)]);
        assert.deepEqual((await app.tabs()).dirty, [], "a reopened draft is no new change");
        assert.equal(await app.page.evaluate(() => BriselBlurExtension.annotations.getAll()["1"]?.length), 1);

        // A changed background tab is shown first, then asked about.
        await app.clickTab("alpha");
        await drawLine(app);
        await app.clickTab("beta");
        await startClosingTab(app, "alpha");
        assert.equal((await app.tabs()).current, "alpha.pdf");
        await choose(app, "discard");
        assert.deepEqual((await app.tabs()).names, ["beta.pdf"]);
        assert.deepEqual(await records(app, "alpha"), [], "a discarded draft is gone");
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        assert.equal(
          await app.page.evaluate(() => Object.values(BriselBlurExtension.annotations.getAll()).flat().length),
          0,
        );
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test(
    "saving a copy from the dialog: cancelled keeps it up, saved closes the tab, a browser downloads",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha), pdfFile("beta.pdf", pdfs.beta)]);
        await drawLine(app);
        await startClosingTab(app, "beta");
        await holdSaveChannel(app);
        await app.page.click('[data-unsaved-action="export"]');
        await app.page.waitForFunction(() => window.saveCalls === 1);
        assert.deepEqual(
          await app.page.$$eval("[data-unsaved-action]", (buttons) => buttons.map((button) => button.disabled)),
          [true, true, true, true],
          "the dialog waits for the save",
        );
        await app.page.evaluate(() => window.finishSave("cancelled"));
        await app.page.waitForFunction(() => !document.querySelector("[data-unsaved-action]").disabled);
        assert.equal(await dialogOpen(app), true);
        assert.equal(await app.text("statusText"), "Salvamento cancelado. As marcações continuam protegidas.");
        assert.deepEqual((await app.tabs()).dirty, ["beta.pdf"]);

        // Escape while the copy is still being made: the tab stays, and the copy, once saved, counts.
        await app.page.click('[data-unsaved-action="export"]');
        await app.page.waitForFunction(() => window.saveCalls === 2);
        await app.page.keyboard.press("Escape");
        await app.page.waitForFunction(() => !document.getElementById("unsavedDialog").open);
        await app.page.evaluate(() => window.finishSave("saved"));
        await app.waitIdle();
        assert.deepEqual(await app.tabs(), { names: ["alpha.pdf", "beta.pdf"], current: "beta.pdf", dirty: [] });

        // The browser's own channel: a download of the marked copy, and the tab goes.
        await drawLine(app);
        await startClosingTab(app, "beta");
        await app.page.evaluate(() => {
          globalThis.BriselPdfSave = window.browserPdfSave;
        });
        const download = app.page.waitForEvent("download");
        await app.page.click('[data-unsaved-action="export"]');
        assert.equal((await download).suggestedFilename(), "beta-marcado.pdf");
        await app.waitIdle();
        assert.equal(await dialogOpen(app), false);
        assert.deepEqual(await app.tabs(), { names: ["alpha.pdf"], current: "alpha.pdf", dirty: [] });
        assert.equal((await records(app, "beta")).length, 2, "a saved copy leaves the draft");
      });
    },
  );

  test(
    "Escape during a save from the dialog: the next dialog's buttons follow only its own save",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha), pdfFile("beta.pdf", pdfs.beta)]);
        await drawLine(app);
        await app.clickTab("alpha");
        await drawLine(app);
        await app.clickTab("beta");
        // Each save waits until the test answers it, in any order.
        await app.page.evaluate(() => {
          window.heldSaves = [];
          globalThis.BriselPdfSave = {
            save: (bytes, suggestedName) =>
              new Promise((resolve) =>
                window.heldSaves.push({
                  suggestedName,
                  finish: (status) => resolve({ status, fileName: suggestedName }),
                }),
              ),
          };
        });
        const buttonsDisabled = () =>
          app.page.$$eval("[data-unsaved-action]", (buttons) => buttons.map((button) => button.disabled));
        const finishSave = (index, status) =>
          app.page.evaluate(([i, s]) => window.heldSaves[i].finish(s), [index, status]);

        await startClosingTab(app, "beta");
        await app.page.click('[data-unsaved-action="export"]');
        await app.page.waitForFunction(() => window.heldSaves.length === 1);
        await app.page.keyboard.press("Escape");
        await app.page.waitForFunction(() => !document.getElementById("unsavedDialog").open);

        await startClosingTab(app, "alpha");
        assert.equal(await app.text("unsavedDialogTitle"), "Alterações em \u201calpha.pdf\u201d");
        assert.deepEqual(
          await buttonsDisabled(),
          [false, false, false, false],
          "beta's save holds no button of alpha's dialog",
        );

        await app.page.click('[data-unsaved-action="export"]');
        await app.page.waitForFunction(() => window.heldSaves.length === 2);
        await finishSave(0, "saved");
        await app.page.waitForFunction(() =>
          [...document.querySelectorAll(".document-tab.dirty")].every((tab) => !tab.textContent.includes("beta")),
        );
        assert.deepEqual(
          await buttonsDisabled(),
          [true, true, true, true],
          "beta's save ending does not free alpha's buttons",
        );
        assert.equal(await dialogOpen(app), true);

        await finishSave(1, "saved");
        await app.page.waitForFunction(() => !document.getElementById("unsavedDialog").open);
        await app.waitIdle();
        assert.deepEqual(await app.page.evaluate(() => window.heldSaves.map((save) => save.suggestedName)), [
          "beta-marcado.pdf",
          "alpha-marcado.pdf",
        ]);
        assert.deepEqual(await app.tabs(), { names: ["beta.pdf"], current: "beta.pdf", dirty: [] });
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test(
    "keeping a draft that could not be written writes it again first, and never closes on a failed write",
    TEST_TIMEOUT,
    async () => {
      await withApp(async (app) => {
        // A full store: every draft write fails while `storeFull` is set.
        await app.page.evaluate(() => {
          const setItem = Storage.prototype.setItem;
          window.storeFull = false;
          Storage.prototype.setItem = function (key, value) {
            if (window.storeFull) {
              throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
            }
            return setItem.call(this, key, value);
          };
        });
        const warning = () =>
          app.page.evaluate(() => {
            const element = document.getElementById("unsavedDraftWarning");
            return element.hidden ? "" : element.textContent;
          });
        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha), pdfFile("beta.pdf", pdfs.beta)]);

        // Stored draft: no warning, and keeping it closes the tab.
        await drawLine(app);
        await startClosingTab(app, "beta");
        assert.equal(await warning(), "");
        await choose(app, "keep-draft");
        assert.deepEqual((await app.tabs()).names, ["alpha.pdf"]);

        await app.page.evaluate(() => (window.storeFull = true));
        await drawLine(app);
        await app.page.waitForFunction(() =>
          window.__outputs.toasts.includes("O navegador não conseguiu salvar as anotações."),
        );
        await startClosingTab(app, "alpha");
        assert.match(await warning(), /não conseguiu salvar o rascunho desta aba/);

        await choose(app, "keep-draft");
        assert.equal(await dialogOpen(app), true, "a draft that still cannot be written keeps the dialog up");
        assert.match(await warning(), /ainda não pôde ser salvo/);
        assert.deepEqual(await app.tabs(), { names: ["alpha.pdf"], current: "alpha.pdf", dirty: ["alpha.pdf"] });
        assert.deepEqual(await records(app, "alpha"), []);

        // Escape, then a switch away and back: the tab still knows its marks are stored nowhere.
        await app.page.keyboard.press("Escape");
        await app.chooseFiles([pdfFile("gamma.pdf", pdfs.gamma)]);
        await app.clickTab("alpha");
        await app.page.evaluate(() => (window.storeFull = false));
        await startClosingTab(app, "alpha");
        assert.match(await warning(), /não conseguiu salvar o rascunho desta aba/);
        await choose(app, "keep-draft");
        assert.equal(await dialogOpen(app), false);
        assert.deepEqual((await app.tabs()).names, ["gamma.pdf"]);
        assert.equal((await records(app, "alpha")).length, 1, "the retried write stored the marks");

        await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
        assert.equal(await app.page.evaluate(() => BriselBlurExtension.annotations.getAll()["1"]?.length), 1);
        assert.deepEqual((await app.tabs()).dirty, []);
      });
    },
  );

  test("a browser asks before leaving the page only while a tab has changes", TEST_TIMEOUT, async () => {
    await withApp(async (app) => {
      const asked = [];
      let answer;
      const answered = new Promise((resolve) => {
        answer = resolve;
      });
      app.answerDialogs(async (dialog) => {
        asked.push(dialog.type());
        await dialog.dismiss();
        answer();
      });
      await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
      await drawLine(app);
      await app.page.close({ runBeforeUnload: true });
      // Waited for, not slept on: on a busy machine the question may come late.
      await answered;
      assert.deepEqual(asked, ["beforeunload"]);
      // A round trip to the page after the answer: a page that went would fail it.
      assert.equal(await app.page.evaluate(() => document.readyState), "complete");
      assert.equal(app.page.isClosed(), false, "staying on the page keeps it");

      const download = app.page.waitForEvent("download");
      await app.page.click("#exportButton");
      await download;
      await app.waitIdle();
      assert.deepEqual((await app.tabs()).dirty, []);
      await app.page.close({ runBeforeUnload: true });
      await app.page.waitForEvent("close");
      assert.deepEqual(asked, ["beforeunload"], "nothing left to lose, no question");
    });
  });
});
