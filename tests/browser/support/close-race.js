// The races of a tab close and of the window's close walk with a tab click or a handed-over PDF,
// shared by the files app-close-race-*.test.js, which divide the cases by theme so that each file ends
// well within a busy machine's limit for a test file.
import assert from "node:assert/strict";
import { before, describe, test } from "node:test";

import {
  appBrowserForTests,
  drawLine,
  fixturePdfsBeforeTests,
  labelledPdf,
  labelledPdfId,
  pdfFile,
  STROKE_AREA,
  TEST_TIMEOUT,
} from "./app-harness.js";

/** @typedef {import("./app-harness.js").AppPage} AppPage */

/** How long every read of beta's file takes: the switch to it outlasts each act below. */
const SLOW_READ_MS = 600;

/** Milliseconds from the close or walk to the act that the click cases try. */
const ACT_DELAYS_MS = [0, 40, 80, 120];

/**
 * One race.
 * @typedef {Object} RaceCase
 * @property {"close" | "walk"} flow the close of beta's tab, or the window's close walk (beta is its first
 *   changed tab)
 * @property {"click" | "open"} act what happens during the switch to beta: a click on `target`'s label, or
 *   a PDF handed over through `BriselApp.openFile`
 * @property {string} [target] the clicked tab's label
 * @property {boolean} targetChanged whether the clicked tab has a mark too
 * @property {number} delay milliseconds from the close or walk to the act
 */

/**
 * The click cases of one flow and one clicked tab, with that tab clean or changed: one per delay.
 * @param {"close" | "walk"} flow
 * @param {string} target
 * @param {boolean} targetChanged
 * @returns {RaceCase[]}
 */
export const clickCases = (flow, target, targetChanged) =>
  ACT_DELAYS_MS.map((delay) => ({ flow, act: "click", target, targetChanged, delay }));

/** @param {RaceCase} raceCase */
const caseName = ({ flow, act, target, targetChanged, delay }) =>
  act === "open"
    ? `${flow}: a PDF handed over ${delay} ms in`
    : `${flow}: ${targetChanged ? "changed" : "clean"} ${target} clicked ${delay} ms in`;

/**
 * Four tabs, alpha shown; beta has a mark and its file reads slowly, so the switch to it runs a while;
 * the target has a mark when the case says so.
 * @param {AppPage} app
 * @param {Record<string, Buffer>} pdfs
 * @param {RaceCase} raceCase
 */
async function openFourTabs(app, pdfs, { target, targetChanged }) {
  await app.chooseFiles([pdfFile("alpha.pdf", pdfs.alpha)]);
  await app.page.evaluate(
    ({ bytes, delay }) => {
      class SlowFile extends File {
        async arrayBuffer() {
          await new Promise((done) => setTimeout(done, delay));
          return super.arrayBuffer();
        }
      }
      return BriselApp.openFile(new SlowFile([new Uint8Array(bytes)], "beta.pdf", { type: "application/pdf" }));
    },
    { bytes: [...pdfs.beta], delay: SLOW_READ_MS },
  );
  await app.waitIdle();
  await app.chooseFiles([pdfFile("gamma.pdf", pdfs.gamma), pdfFile("delta.pdf", pdfs.delta)]);
  await app.clickTab("beta");
  await drawLine(app);
  // Each label is clicked once more after beta, so beta is not the document the viewer keeps at hand.
  for (const label of ["gamma", "alpha"]) {
    await app.clickTab(label);
    if (label === target && targetChanged) {
      await drawLine(app);
    }
  }
}

/**
 * Starts the flow and, `delay` ms later, the act, both from the page's own timers so the timing holds
 * on a busy machine.
 * @param {AppPage} app
 * @param {RaceCase} raceCase
 * @param {Buffer} handedOver the PDF the act "open" hands over
 * @returns {Promise<string>} what the busy overlay said at the act
 */
async function startRace(app, { flow, act, target, delay }, handedOver) {
  await app.page.evaluate(
    ({ flow, act, target, delay, bytes }) => {
      const tab = (label) =>
        [...document.querySelectorAll(".document-tab")].find(
          (element) => element.querySelector(".document-tab-label").textContent === `${label}.pdf`,
        );
      window.__overlayAtAct = null;
      window.__walkAnswer = null;
      if (flow === "close") {
        tab("beta").querySelector(".document-tab-close").click();
      } else {
        void BriselApp.resolveUnsavedChanges().then((answer) => {
          window.__walkAnswer = answer;
        });
      }
      setTimeout(() => {
        const overlayShown = !document.getElementById("loadingOverlay").hidden;
        window.__overlayAtAct = overlayShown ? document.getElementById("loadingText").textContent : "";
        if (act === "open") {
          void BriselApp.openFile(new File([new Uint8Array(bytes)], "epsilon.pdf", { type: "application/pdf" }));
        } else {
          tab(target).querySelector(".document-tab-label").click();
        }
      }, delay);
    },
    { flow, act, target, delay, bytes: [...handedOver] },
  );
  await app.page.waitForFunction(() => window.__overlayAtAct !== null);
  return app.page.evaluate(() => window.__overlayAtAct);
}

/**
 * Waits for the next unsaved-changes dialog, or for the flow to be over, and names the dialog's document.
 * @param {AppPage} app
 * @param {"close" | "now" | "walk"} over when the flow counts as over: once beta's tab is gone and nothing
 *   is loading, now, or once the walk has answered
 * @returns {Promise<string|null>} the dialog's title, or null when the flow ended without one
 */
async function nextDialog(app, over) {
  await app.page.waitForFunction(
    (flowOver) =>
      document.getElementById("unsavedDialog").open ||
      flowOver === "now" ||
      (flowOver === "walk" && window.__walkAnswer !== null) ||
      (flowOver === "close" &&
        document.getElementById("loadingOverlay").hidden &&
        ![...document.querySelectorAll(".document-tab-label")].some((label) => label.textContent === "beta.pdf")),
    over,
  );
  return app.page.evaluate(() =>
    document.getElementById("unsavedDialog").open ? document.getElementById("unsavedDialogTitle").textContent : null,
  );
}

/** @param {string} label */
const titleFor = (label) => `Alterações em \u201c${label}.pdf\u201d`;

/**
 * @param {AppPage} app
 * @param {string} action
 */
async function choose(app, action) {
  const title = await app.text("unsavedDialogTitle");
  await app.page.click(`[data-unsaved-action="${action}"]`);
  // The walk may raise the next tab's dialog before a check sees this one closed.
  await app.page.waitForFunction(
    (before) =>
      !document.getElementById("unsavedDialog").open ||
      document.getElementById("unsavedDialogTitle").textContent !== before,
    title,
  );
}

/**
 * Runs one race from four open tabs to the checks of every tab's draft.
 * @param {AppPage} app
 * @param {Record<string, Buffer>} pdfs
 * @param {Buffer} epsilon the PDF the act "open" hands over
 * @param {RaceCase} raceCase
 */
async function runRace(app, pdfs, epsilon, raceCase) {
  await openFourTabs(app, pdfs, raceCase);
  const target = raceCase.target ?? "";
  const targetRecords = raceCase.targetChanged ? 1 : 0;
  const overlay = await startRace(app, raceCase, epsilon);
  assert.equal(overlay, "Alternando documento…", "the act came while the switch to beta ran");

  if (raceCase.flow === "close") {
    // Discarding is the answer that destroys most: it must reach beta only.
    assert.equal(await nextDialog(app, "close"), titleFor("beta"));
    assert.ok((await app.tabs()).names.includes("beta.pdf"), "beta waits for the user's choice");
    await choose(app, "discard");
    await app.waitIdle();
    assert.equal(await nextDialog(app, "now"), null, "one dialog, for beta");
    const tabs = await app.tabs();
    assert.equal(tabs.names.includes("beta.pdf"), false);
    assert.deepEqual(tabs.dirty, raceCase.targetChanged ? [`${target}.pdf`] : []);
    assert.equal(tabs.names.includes("epsilon.pdf"), raceCase.act === "open", "the handed-over PDF opens in a tab");
    assert.equal((await app.records("beta")).length, 0, "beta's draft is deleted");
  } else {
    const titles = [];
    for (;;) {
      const title = await nextDialog(app, "walk");
      if (title === null) {
        break;
      }
      titles.push(title);
      await choose(app, "keep-draft");
    }
    assert.deepEqual(titles, raceCase.targetChanged ? [titleFor("beta"), titleFor(target)] : [titleFor("beta")]);
    assert.equal(await app.page.evaluate(() => window.__walkAnswer), true);
    await app.waitIdle();
    assert.deepEqual((await app.tabs()).dirty, []);
    assert.equal((await app.records("beta")).length, 1, "beta's kept draft stays");
  }

  if (target) {
    assert.equal((await app.records(target)).length, targetRecords, "the clicked tab's draft is untouched");
    await app.clickTab(target);
    assert.equal(await app.text("pageCount"), target === "alpha" ? "3" : "2");
    assert.equal((await app.inkIn(STROKE_AREA)) > 0, raceCase.targetChanged, "its marks in memory too");
  }
  assert.deepEqual(
    Object.keys(await app.drafts()).filter((id) => id !== labelledPdfId("beta") && id !== labelledPdfId(target)),
    [],
    "no other document got a draft",
  );
  assert.deepEqual(app.errors, []);
}

/**
 * A suite of race cases. One browser serves the file, each case opens the page in a fresh context of it;
 * two cases run at a time, and the race itself is timed by each page's own timers.
 * @param {string} title
 * @param {RaceCase[]} cases
 */
export function describeCloseRaces(title, cases) {
  describe(title, { concurrency: 2 }, () => {
    const { withApp } = appBrowserForTests();
    const pdfs = fixturePdfsBeforeTests();
    let epsilon;

    before(async () => {
      epsilon = await labelledPdf("epsilon");
    });

    for (const raceCase of cases) {
      test(caseName(raceCase), TEST_TIMEOUT, () => withApp((app) => runRace(app, pdfs, epsilon, raceCase)));
    }
  });
}
