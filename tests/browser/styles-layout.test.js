// The page grid and the chrome around the document at different window sizes.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { withServedBrowser } from "./support/browser.js";

const TEST_TIMEOUT_MS = 120_000;

/** Measures the rows and the fixed overlays, with or without the tab bar shown. */
function measureLayout(tabsOpen) {
  document.body.classList.toggle("tabs-open", tabsOpen);
  document.getElementById("documentTabs").hidden = !tabsOpen;
  // Shown the way the controller shows them (the overlay also carries an inline display).
  document.getElementById("loadingOverlay").hidden = false;
  document.getElementById("loadingOverlay").style.display = "flex";
  document.getElementById("appearanceControls").hidden = false;
  document.getElementById("commentsPanel").hidden = false;
  const box = (selector) => {
    const rect = document.querySelector(selector).getBoundingClientRect();
    return [Math.round(rect.top), Math.round(rect.bottom)];
  };
  const shown = (selector) => document.querySelector(selector).getClientRects().length > 0;
  return {
    rows: getComputedStyle(document.body).gridTemplateRows.split(" ").length,
    topbar: box(".topbar"),
    tabs: tabsOpen ? box("#documentTabs") : null,
    toolstrip: box("#toolstrip"),
    viewer: box("#viewerArea"),
    statusbar: box(".statusbar"),
    overlayTop: box("#loadingOverlay")[0],
    panelTop: box("#commentsPanel")[0],
    brand: shown(".brand"),
    appearance: shown("#appearanceControls"),
    undo: shown("#undoButton"),
  };
}

const HEIGHT = 800;
const CASES = [
  {
    name: "wide window without tabs",
    width: 1280,
    tabsOpen: false,
    expected: {
      rows: 4,
      topbar: [0, 56],
      tabs: null,
      toolstrip: [56, 112],
      viewer: [112, 772],
      statusbar: [772, 800],
      overlayTop: 112,
      panelTop: 112,
      brand: true,
      appearance: true,
      undo: true,
    },
  },
  {
    name: "wide window with one tab",
    width: 1280,
    tabsOpen: true,
    expected: {
      rows: 5,
      topbar: [0, 56],
      tabs: [56, 92],
      toolstrip: [92, 148],
      viewer: [148, 772],
      statusbar: [772, 800],
      overlayTop: 148,
      panelTop: 148,
      brand: true,
      appearance: true,
      undo: true,
    },
  },
  {
    name: "950 px: no appearance controls",
    width: 950,
    tabsOpen: false,
    expected: {
      rows: 4,
      topbar: [0, 56],
      tabs: null,
      toolstrip: [56, 112],
      viewer: [112, 772],
      statusbar: [772, 800],
      overlayTop: 112,
      panelTop: 112,
      brand: true,
      appearance: false,
      undo: true,
    },
  },
  {
    name: "700 px with tabs: shorter top bar, no brand, no undo",
    width: 700,
    tabsOpen: true,
    expected: {
      rows: 5,
      topbar: [0, 52],
      tabs: [52, 88],
      toolstrip: [88, 144],
      viewer: [144, 772],
      statusbar: [772, 800],
      overlayTop: 144,
      panelTop: 144,
      brand: false,
      appearance: false,
      undo: false,
    },
  },
];

/** Opens the full page once; each case then resizes the window. */
async function openPage(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1280, height: HEIGHT } });
  await page.goto(url);
  await page.waitForFunction(() => globalThis.BriselApp !== undefined, null, { timeout: 60_000 });
  return page;
}

describe("page layout", () => {
  test("grid rows and overlays by window width and tab bar", { timeout: TEST_TIMEOUT_MS }, async () => {
    await withServedBrowser(async ({ browser, url }) => {
      const page = await openPage(browser, url);
      // The palette may show the controls for a tool; narrow windows hide them all the same.
      await page.evaluate(() => (document.getElementById("appearanceControls").hidden = false));
      for (const { name, width, tabsOpen, expected } of CASES) {
        await page.setViewportSize({ width, height: HEIGHT });
        assert.deepEqual(await page.evaluate(measureLayout, tabsOpen), expected, name);
      }
    });
  });

  test("the comment panel keeps the pages uncovered on wide windows only", { timeout: TEST_TIMEOUT_MS }, async () => {
    await withServedBrowser(async ({ browser, url }) => {
      const page = await openPage(browser, url);
      await page.evaluate(() => {
        document.body.classList.add("comments-open");
        document.getElementById("commentsPanel").hidden = false;
      });
      for (const [width, margin] of [
        [1280, 360],
        [900, 360],
        [700, 0],
      ]) {
        await page.setViewportSize({ width, height: HEIGHT });
        const measured = await page.evaluate(() =>
          Math.round(innerWidth - document.getElementById("viewerArea").getBoundingClientRect().right),
        );
        assert.equal(measured, margin, `${width} px window`);
      }
    });
  });
});
