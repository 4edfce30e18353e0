// How the page view's layers share the pointer in each tool mode, how selections look, where a
// page stops when scrolled to, and what a printout of the window holds.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { withServedBrowser } from "./support/browser.js";

const TEST_TIMEOUT_MS = 120_000;
const PAGE_SIZE = { width: 420, height: 560 };
/** Inside the page: a word under a link hitbox, a word outside it, and an empty spot. */
const SPOTS = {
  link: { x: 60, y: 52 },
  text: { x: 330, y: 52 },
  blank: { x: 200, y: 400 },
};

/**
 * Builds, inside the served page, the page views the viewer makes (article, shell, five layers,
 * label) for `count` pages, and shows the document stage in place of the welcome panel.
 */
function buildPageViews({ count, width, height }) {
  const container = document.getElementById("pagesContainer");
  for (let number = 1; number <= count; number++) {
    const article = document.createElement("article");
    article.className = "pdf-page is-rendered";
    article.dataset.pageNumber = String(number);
    const shell = document.createElement("div");
    shell.className = "page-shell";
    shell.style.cssText = `width:${width}px;height:${height}px;--scale-factor:1`;

    const pdfCanvas = document.createElement("canvas");
    pdfCanvas.className = "pdf-canvas";
    Object.assign(pdfCanvas, { width, height });
    pdfCanvas.style.cssText = `width:${width}px;height:${height}px`;
    const context = pdfCanvas.getContext("2d");
    context.fillStyle = "#fff";
    context.fillRect(0, 0, width, height);

    const highlightCanvas = document.createElement("canvas");
    highlightCanvas.className = "highlight-canvas";
    highlightCanvas.dataset.pageNumber = String(number);

    const textLayer = document.createElement("div");
    textLayer.className = "textLayer";
    textLayer.style.cssText = `width:${width}px;height:${height}px;--scale-factor:1`;
    for (const [text, left] of [
      ["Contrato assinado", 40],
      ["Anexo", 300],
    ]) {
      const span = document.createElement("span");
      span.textContent = text;
      span.style.cssText = `left:${left}px;top:40px;--font-height:24px`;
      span.role = "presentation";
      textLayer.append(span);
    }

    const linkLayer = document.createElement("div");
    linkLayer.className = "linkLayer";
    const hitbox = document.createElement("a");
    hitbox.className = "pdf-link-hitbox";
    hitbox.href = "#destino";
    hitbox.style.cssText = "left:40px;top:38px;width:120px;height:28px";
    hitbox.addEventListener("click", (event) => {
      event.preventDefault();
      globalThis.linkClicks = (globalThis.linkClicks ?? 0) + 1;
    });
    linkLayer.append(hitbox);

    const annotationCanvas = document.createElement("canvas");
    annotationCanvas.className = "annotation-canvas pass-through";
    annotationCanvas.dataset.pageNumber = String(number);

    const label = document.createElement("div");
    label.className = "page-label";
    label.textContent = `Página ${number}`;

    shell.append(pdfCanvas, highlightCanvas, textLayer, linkLayer, annotationCanvas);
    article.append(shell, label);
    container.append(article);
  }
  document.getElementById("welcome").hidden = true;
  document.getElementById("documentStage").hidden = false;
}

/** Sets the layer classes of every page as the engine and the viewer do for a tool. */
function applyMode({ canvas, textLayer, links }) {
  for (const shell of document.querySelectorAll(".page-shell")) {
    shell.querySelector(".annotation-canvas").className = `annotation-canvas ${canvas}`;
    shell.querySelector(".textLayer").className = `textLayer ${textLayer}`.trim();
    shell.querySelector(".linkLayer").classList.toggle("interactive", links);
  }
}

/**
 * Waits until the app has started: its start selects a tool, and that clears any text selection, so
 * a drag made before would lose its selection midway.
 * @param {import("playwright-core").Page} page
 */
async function waitForAppStarted(page) {
  await page.waitForFunction(() => globalThis.BriselPdfSave !== undefined && globalThis.BriselApp !== undefined, null, {
    timeout: 60_000,
  });
}

/** Opens the page with `count` page views and returns the top-left corner of the first shell. */
async function openWithPageViews(browser, url, count = 1) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(url);
  await waitForAppStarted(page);
  await page.evaluate(buildPageViews, { count, ...PAGE_SIZE });
  // A page's contents take the pointer once they have been drawn: the browser skips the contents of
  // pages it has not drawn yet.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const origin = await page.evaluate(() => {
    const rect = document.querySelector(".page-shell").getBoundingClientRect();
    return { x: rect.left, y: rect.top };
  });
  return { page, origin };
}

/** Describes the topmost element at a point of the first page. */
async function hitAt(page, origin, spot) {
  return page.evaluate(
    ({ x, y }) => {
      const element = document.elementFromPoint(x, y);
      return {
        target: element.classList[0] ?? element.tagName.toLowerCase(),
        inTextLayer: element.closest(".textLayer") !== null,
        cursor: getComputedStyle(element).cursor,
      };
    },
    { x: origin.x + spot.x, y: origin.y + spot.y },
  );
}

const MODES = [
  {
    tool: "select",
    classes: { canvas: "pass-through", textLayer: "", links: true },
    expect: { link: "pdf-link-hitbox", text: "text", blank: "textLayer" },
    selectionColor: "rgba(37, 99, 235, 0.28)",
  },
  {
    tool: "highlight",
    classes: { canvas: "pass-through", textLayer: "highlight-mode", links: false },
    expect: { link: "text", text: "text", blank: "textLayer" },
    selectionColor: "rgba(255, 216, 77, 0.42)",
  },
  {
    tool: "pen",
    classes: { canvas: "draw-mode", textLayer: "disabled", links: false },
    expect: { link: "annotation-canvas", text: "annotation-canvas", blank: "annotation-canvas" },
    cursor: "crosshair",
  },
  {
    tool: "eraser",
    classes: { canvas: "eraser-mode", textLayer: "disabled", links: false },
    expect: { link: "annotation-canvas", text: "annotation-canvas", blank: "annotation-canvas" },
    cursor: "cell",
  },
];

describe("page view layers", () => {
  test(
    "the layer that takes the pointer in each tool mode, and the placeholder until rendered",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      await withServedBrowser(async ({ browser, url }) => {
        const { page, origin } = await openWithPageViews(browser, url);
        for (const { tool, classes, expect, cursor, selectionColor } of MODES) {
          await page.evaluate(applyMode, classes);
          for (const [spot, expected] of Object.entries(expect)) {
            const hit = await hitAt(page, origin, SPOTS[spot]);
            const target =
              expected === "text" ? (hit.inTextLayer && hit.target === "span" ? "text" : hit.target) : hit.target;
            assert.equal(target, expected, `${tool}: the element at the ${spot} spot`);
            if (cursor) {
              assert.equal(hit.cursor, cursor, `${tool}: cursor`);
            }
          }
          if (selectionColor) {
            const color = await page.evaluate(
              () => getComputedStyle(document.querySelector(".textLayer span"), "::selection").backgroundColor,
            );
            assert.equal(color, selectionColor, `${tool}: selection colour`);
          }
        }

        const placeholder = () => getComputedStyle(document.querySelector(".page-shell"), "::before").content;
        assert.equal(await page.evaluate(placeholder), "none", "a rendered page shows no placeholder");
        await page.evaluate(() => document.querySelector(".pdf-page").classList.remove("is-rendered"));
        assert.equal(await page.evaluate(placeholder), '"Carregando página…"', "a page still rendering");
      });
    },
  );

  test(
    "real pointer input: links react only with select, a drag over a link selects its text with highlight",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      await withServedBrowser(async ({ browser, url }) => {
        const { page, origin } = await openWithPageViews(browser, url);
        const at = (spot, dx = 0) => [origin.x + SPOTS[spot].x + dx, origin.y + SPOTS[spot].y];
        const dragFromLink = async () => {
          await page.evaluate(() => {
            globalThis.linkClicks = 0;
            getSelection().removeAllRanges();
          });
          await page.mouse.move(...at("link", -10));
          await page.mouse.down();
          await page.mouse.move(...at("link", 80), { steps: 6 });
          await page.mouse.up();
          return page.evaluate(() => ({ selected: getSelection().toString(), clicks: globalThis.linkClicks }));
        };

        await page.evaluate(applyMode, MODES[0].classes);
        await page.evaluate(() => (globalThis.linkClicks = 0));
        await page.mouse.click(...at("link"));
        assert.equal(await page.evaluate(() => globalThis.linkClicks), 1, "select: the click reaches the link");

        await page.evaluate(applyMode, MODES[1].classes);
        const highlight = await dragFromLink();
        assert.equal(highlight.clicks, 0, "highlight: the link does not react");
        assert.match(highlight.selected, /ontrato/, "highlight: the text under the link is selected");

        await page.evaluate(applyMode, MODES[2].classes);
        await page.evaluate(() => {
          globalThis.canvasDowns = 0;
          document.querySelector(".annotation-canvas").addEventListener("pointerdown", () => globalThis.canvasDowns++);
        });
        const drawing = await dragFromLink();
        assert.deepEqual(drawing, { selected: "", clicks: 0 }, "drawing tool: no selection, no link");
        assert.equal(await page.evaluate(() => globalThis.canvasDowns), 1, "drawing tool: the canvas takes the input");
      });
    },
  );

  test(
    "a page scrolled to its start stops 20 px below the top of the document area, centred",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      await withServedBrowser(async ({ browser, url }) => {
        const { page } = await openWithPageViews(browser, url, 4);
        const offset = await page.evaluate(() => {
          const area = document.getElementById("viewerArea");
          const target = document.querySelector('.pdf-page[data-page-number="3"]');
          target.scrollIntoView({ block: "start", behavior: "instant" });
          const areaBox = area.getBoundingClientRect();
          const shell = target.querySelector(".page-shell").getBoundingClientRect();
          return {
            top: Math.round(target.getBoundingClientRect().top - areaBox.top),
            // A page narrower than the area stands in its middle.
            centred: Math.abs(shell.left - areaBox.left - (area.clientWidth - shell.width) / 2) < 1,
          };
        });
        assert.deepEqual(offset, { top: 20, centred: true });
      });
    },
  );

  test(
    "a page wider than the area scrolls sideways, its left edge reachable",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      await withServedBrowser(async ({ browser, url }) => {
        const page = await browser.newPage({ viewport: { width: 1000, height: 800 } });
        await page.goto(url);
        await waitForAppStarted(page);
        await page.evaluate(buildPageViews, { count: 2, width: 1800, height: 600 });
        const layout = await page.evaluate(() => {
          const area = document.getElementById("viewerArea");
          area.scrollLeft = 0;
          const areaBox = area.getBoundingClientRect();
          const shell = document.querySelector(".page-shell").getBoundingClientRect();
          return { leftGap: Math.round(shell.left - areaBox.left), scrollable: area.scrollWidth - area.clientWidth };
        });
        // 36 px side space at this width; the whole page plus both side spaces can be scrolled through.
        assert.equal(layout.leftGap, 36);
        assert.equal(
          layout.scrollable,
          1800 + 2 * 36 - (await page.evaluate(() => document.getElementById("viewerArea").clientWidth)),
        );
      });
    },
  );

  test(
    "printing the window with the comment panel open prints only the pages",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      await withServedBrowser(async ({ browser, url }) => {
        const { page } = await openWithPageViews(browser, url, 2);
        await page.evaluate(() => {
          document.body.classList.add("comments-open", "tabs-open");
          for (const id of ["commentsPanel", "documentTabs", "loadingOverlay", "textSelectionToolbar", "penToolMenu"]) {
            document.getElementById(id).hidden = false;
          }
          document.getElementById("toast").classList.add("show");
          document.getElementById("toast").textContent = "Aviso";
        });
        await page.emulateMedia({ media: "print" });
        const shown = await page.evaluate(() => {
          const visible = (element) => element.getClientRects().length > 0;
          const chrome = [
            ".topbar",
            "#toolstrip",
            "#documentTabs",
            ".statusbar",
            "#commentsPanel",
            "#textSelectionToolbar",
            "#toast",
            "#loadingOverlay",
            "#penToolMenu",
            ".page-label",
          ];
          const area = getComputedStyle(document.getElementById("viewerArea"));
          return {
            chrome: chrome.filter((selector) => [...document.querySelectorAll(selector)].some(visible)),
            pages: [...document.querySelectorAll(".pdf-page")].filter(visible).length,
            areaMargin: area.marginRight,
            areaOverflow: area.overflowY,
            pageBreak: getComputedStyle(document.querySelector(".pdf-page")).breakInside,
          };
        });
        assert.deepEqual(shown, {
          chrome: [],
          pages: 2,
          areaMargin: "0px",
          areaOverflow: "visible",
          pageBreak: "avoid",
        });
      });
    },
  );
});
