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
/** Heights in CSS px of the rows that keep theirs at every width. */
const TAB_BAR = 36;
const TOOL_STRIP = 56;
const STATUS_BAR = 28;

/**
 * Where the rows and overlays lie: the top bar, the tab bar under it when open, the tool strip, the
 * document area down to the status bar; the overlays start where the document area does.
 * @param {{ topbar: number, tabsOpen: boolean, brand: boolean, appearance: boolean, undo: boolean }} layout
 */
function expectedLayout({ topbar, tabsOpen, brand, appearance, undo }) {
  const toolstripTop = tabsOpen ? topbar + TAB_BAR : topbar;
  const viewerTop = toolstripTop + TOOL_STRIP;
  return {
    rows: tabsOpen ? 5 : 4,
    topbar: [0, topbar],
    tabs: tabsOpen ? [topbar, toolstripTop] : null,
    toolstrip: [toolstripTop, viewerTop],
    viewer: [viewerTop, HEIGHT - STATUS_BAR],
    statusbar: [HEIGHT - STATUS_BAR, HEIGHT],
    overlayTop: viewerTop,
    panelTop: viewerTop,
    brand,
    appearance,
    undo,
  };
}

const WIDE = { topbar: 56, brand: true, appearance: true, undo: true };
const CASES = [
  { name: "wide window without tabs", width: 1280, tabsOpen: false, shown: WIDE },
  { name: "wide window with one tab", width: 1280, tabsOpen: true, shown: WIDE },
  { name: "950 px: no appearance controls", width: 950, tabsOpen: false, shown: { ...WIDE, appearance: false } },
  {
    name: "700 px with tabs: shorter top bar, no brand, no undo",
    width: 700,
    tabsOpen: true,
    shown: { topbar: 52, brand: false, appearance: false, undo: false },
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
  test("grid rows and overlays by window width and tab bar", { timeout: TEST_TIMEOUT_MS }, async (t) => {
    await withServedBrowser(async ({ browser, url }) => {
      const page = await openPage(browser, url);
      // The palette may show the controls for a tool; narrow windows hide them all the same.
      await page.evaluate(() => (document.getElementById("appearanceControls").hidden = false));
      for (const { name, width, tabsOpen, shown } of CASES) {
        await t.test(name, async () => {
          await page.setViewportSize({ width, height: HEIGHT });
          assert.deepEqual(await page.evaluate(measureLayout, tabsOpen), expectedLayout({ ...shown, tabsOpen }));
        });
      }
    });
  });

  test("the comment panel keeps the pages uncovered on wide windows only", { timeout: TEST_TIMEOUT_MS }, async (t) => {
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
        await t.test(`${width} px window`, async () => {
          await page.setViewportSize({ width, height: HEIGHT });
          const measured = await page.evaluate(() =>
            Math.round(innerWidth - document.getElementById("viewerArea").getBoundingClientRect().right),
          );
          assert.equal(measured, margin);
        });
      }
    });
  });
});
