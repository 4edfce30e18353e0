// Drives the whole page in Chromium the way a person does: file chooser, tool buttons, mouse strokes.
import { createHash } from "node:crypto";
import { after, before } from "node:test";
import { PDFDocument, PDFHexString } from "pdf-lib";

import { makePdf } from "../../support/pdf-fixtures.js";
import { collectPageErrors, launchBrowser } from "./browser.js";
import { startStaticServer } from "./server.js";

export const DRAFT_PREFIX = "brisel-pdf-leve:v1:";

/**
 * A PDF whose trailer carries an identifier derived from `label`, so that every label is its own
 * document and the same label is the same document.
 * @param {string} label
 * @param {{ pages?: number, size?: [number, number] }} [options]
 * @returns {Promise<Buffer>}
 */
export async function labelledPdf(label, { pages = 2, size = [420, 560] } = {}) {
  const document = await PDFDocument.load(await makePdf({ pages, size, text: (n) => `${label} ${n}` }));
  const id = PDFHexString.of(createHash("md5").update(label).digest("hex"));
  document.context.trailerInfo.ID = document.context.obj([id, id]);
  return Buffer.from(await document.save());
}

/** Time one page test may take; generous because the machine may be busy with other builds. */
export const TEST_TIMEOUT = { timeout: 300_000 };

/** How long the page may take to settle after an action. */
const SETTLE_TIMEOUT_MS = 120_000;

/** The box, in page fractions, that {@link drawLine} draws across. */
export const STROKE_AREA = { x: 0.2, y: 0.3, width: 0.4, height: 0.1 };

/**
 * Draws one straight line across {@link STROKE_AREA} of page 1.
 * @param {AppPage} app
 */
export async function drawLine(app) {
  await app.page.evaluate(() => BriselApp.selectTool("line"));
  await app.drag({ x: 0.25, y: 0.35 }, { x: 0.55, y: 0.35 });
}

/** Four distinct documents; "alpha" has three pages, the others two. */
export async function fixturePdfs() {
  const pdfs = {};
  for (const label of ["alpha", "beta", "gamma", "delta"]) {
    pdfs[label] = await labelledPdf(label, { pages: label === "alpha" ? 3 : 2 });
  }
  return pdfs;
}

/**
 * What `make` gives, made once before the first test of the suite (or file) this is called in.
 * @template {object} T
 * @param {() => Promise<T>} make
 * @returns {T} filled in by the time the tests run
 */
export function madeBeforeTests(make) {
  const made = {};
  before(async () => {
    Object.assign(made, await make());
  });
  return made;
}

/** The {@link fixturePdfs}, made once before the first test of the suite (or file) this is called in. */
export const fixturePdfsBeforeTests = () => madeBeforeTests(fixturePdfs);

/** The identity the viewer derives from {@link labelledPdf}'s identifier. */
export const labelledPdfId = (label) => createHash("md5").update(label).digest("hex");

/**
 * @param {string} name
 * @param {Buffer} buffer
 * @returns {{ name: string, mimeType: string, buffer: Buffer }}
 */
export const pdfFile = (name, buffer) => ({ name, mimeType: "application/pdf", buffer });

/**
 * Records every text the status line and the notice show, so that short-lived notices can be checked.
 * Runs in the page before its scripts.
 */
function recordOutputs() {
  window.__outputs = { toasts: [], statuses: [] };
  document.addEventListener("DOMContentLoaded", () => {
    const watch = (id, list) => {
      const element = document.getElementById(id);
      new MutationObserver(() => {
        if (element.textContent) {
          list.push(element.textContent);
        }
      }).observe(element, { childList: true, characterData: true, subtree: true });
    };
    watch("toast", window.__outputs.toasts);
    watch("statusText", window.__outputs.statuses);
  });
}

/**
 * @typedef {Object} AppOptions
 * @property {{ width: number, height: number }} [viewport]
 * @property {number} [deviceScaleFactor]
 * @property {() => void} [initScript] runs in the page before its own scripts
 */

/**
 * Opens the served page in a fresh browser, runs `body`, and closes everything whatever happens.
 * @template T
 * @param {(app: AppPage) => Promise<T>} body
 * @param {AppOptions} [options]
 * @returns {Promise<T>}
 */
export async function withApp(body, options) {
  const server = await startStaticServer();
  let browser;
  try {
    browser = await launchBrowser();
    return await withAppIn(browser, server.url, body, options);
  } finally {
    await browser?.close().catch(() => {});
    await server.close();
  }
}

/**
 * One server and one browser for the tests of a file (or suite), started before its first test and
 * ended after its last: on a busy machine a browser's start costs seconds. Each `withApp` of the result
 * still opens the page in a fresh context of that browser, with storage of its own, and closes it after.
 * @returns {{ withApp: typeof withApp }}
 */
export function appBrowserForTests() {
  /** @type {{ server?: { url: string, close: () => Promise<void> }, browser?: import("playwright-core").Browser }} */
  const shared = {};
  before(async () => {
    shared.server = await startStaticServer();
    try {
      shared.browser = await launchBrowser();
    } catch (error) {
      await shared.server.close();
      throw error;
    }
  });
  after(async () => {
    await shared.browser?.close().catch(() => {});
    await shared.server?.close();
  });
  return {
    withApp: (body, options) =>
      withAppIn(
        /** @type {import("playwright-core").Browser} */ (shared.browser),
        /** @type {{ url: string }} */ (shared.server).url,
        body,
        options,
      ),
  };
}

/**
 * Opens the page at `url` in a new context of `browser`, runs `body`, and closes the context whatever
 * happens.
 * @template T
 * @param {import("playwright-core").Browser} browser
 * @param {string} url
 * @param {(app: AppPage) => Promise<T>} body
 * @param {AppOptions} [options]
 * @returns {Promise<T>}
 */
async function withAppIn(
  browser,
  url,
  body,
  { viewport = { width: 1200, height: 900 }, deviceScaleFactor = 1, initScript } = {},
) {
  const context = await browser.newContext({ viewport, deviceScaleFactor });
  try {
    await context.addInitScript(recordOutputs);
    if (initScript) {
      await context.addInitScript(initScript);
    }
    const page = await context.newPage();
    page.setDefaultTimeout(SETTLE_TIMEOUT_MS);
    // A reload with changes not yet saved as a copy asks first; the person here confirms leaving.
    const confirmLeaving = (dialog) => (dialog.type() === "beforeunload" ? dialog.accept() : dialog.dismiss());
    page.on("dialog", confirmLeaving);
    const errors = collectPageErrors(page);
    await page.goto(url);
    await page.waitForFunction(() => globalThis.BriselApp !== undefined, null, { timeout: SETTLE_TIMEOUT_MS });
    return await body(new AppPage(page, errors, url, confirmLeaving));
  } finally {
    await context.close().catch(() => {});
  }
}

export class AppPage {
  /**
   * @param {import("playwright-core").Page} page
   * @param {string[]} errors console errors and uncaught exceptions of the page
   * @param {string} url
   * @param {((dialog: import("playwright-core").Dialog) => unknown) | null} [standingDialogAnswer] the listener
   *   that answers the page's dialogs until a test answers them itself
   */
  constructor(page, errors, url, standingDialogAnswer = null) {
    this.page = page;
    this.errors = errors;
    this.url = url;
    this.standingDialogAnswer = standingDialogAnswer;
  }

  /**
   * Answers the page's dialogs with `handler` alone from now on: a dialog can be answered only once, so the
   * standing answer gives way.
   * @param {(dialog: import("playwright-core").Dialog) => unknown} handler
   */
  answerDialogs(handler) {
    if (this.standingDialogAnswer) {
      this.page.off("dialog", this.standingDialogAnswer);
      this.standingDialogAnswer = null;
    }
    this.page.on("dialog", handler);
  }

  /**
   * Chooses files through the open button's file chooser and waits until every open has finished.
   * @param {Array<{ name: string, mimeType: string, buffer: Buffer }>} files
   * @param {string} [button] selector of the button that opens the chooser
   */
  async chooseFiles(files, button = "#openButton") {
    const noticesBefore = (await this.outputs()).toasts.length;
    const chooser = this.page.waitForEvent("filechooser");
    await this.page.click(button);
    await (await chooser).setFiles(files);
    // Every open, refused or failed one included, ends with exactly one notice.
    await this.page.waitForFunction((count) => window.__outputs.toasts.length >= count, noticesBefore + files.length);
    await this.waitIdle();
  }

  /** Waits until no overlay shows and the shown document's current page has rendered. */
  async waitIdle() {
    await this.page.waitForTimeout(50);
    await this.page.waitForFunction(
      () => {
        const overlay = document.getElementById("loadingOverlay");
        if (!overlay.hidden) {
          return false;
        }
        const stage = document.getElementById("documentStage");
        return stage.hidden || document.querySelector(".pdf-page.is-rendered .annotation-canvas") !== null;
      },
      null,
      { timeout: SETTLE_TIMEOUT_MS },
    );
  }

  /** @returns {Promise<{ names: string[], current: string|null, dirty: string[] }>} */
  tabs() {
    return this.page.evaluate(() => {
      const tabs = [...document.querySelectorAll(".document-tab")];
      const name = (tab) => tab.querySelector(".document-tab-label").textContent;
      return {
        names: tabs.map(name),
        current: tabs.filter((tab) => tab.classList.contains("active")).map(name)[0] ?? null,
        dirty: tabs.filter((tab) => tab.classList.contains("dirty")).map(name),
      };
    });
  }

  /** @param {string} name clicks that tab's label and waits for the switch */
  async clickTab(name) {
    await this.page.locator(".document-tab", { hasText: name }).locator(".document-tab-label").click();
    await this.waitIdle();
  }

  /** @param {string} name clicks that tab's close button and waits */
  async closeTab(name) {
    await this.page.locator(".document-tab", { hasText: name }).locator(".document-tab-close").click();
    await this.waitIdle();
  }

  /** @returns {Promise<Record<string, Record<string, Array<{ id: string, type: string }>>>>} drafts by identity */
  async drafts() {
    await this.afterDraftWrite();
    return this.page.evaluate((prefix) => {
      const drafts = {};
      for (let index = 0; index < localStorage.length; index++) {
        const key = localStorage.key(index);
        if (key.startsWith(prefix)) {
          drafts[key.slice(prefix.length)] = JSON.parse(localStorage.getItem(key)).annotations;
        }
      }
      return drafts;
    }, DRAFT_PREFIX);
  }

  /**
   * The stored records of one page of a document made by {@link labelledPdf}.
   * @param {string} label
   * @param {number} [pageNumber]
   */
  async records(label, pageNumber = 1) {
    return (await this.drafts())[labelledPdfId(label)]?.[String(pageNumber)] ?? [];
  }

  /**
   * Drags the mouse across a page's mark canvas, between points in page fractions (0..1).
   * @param {{ x: number, y: number }} from
   * @param {{ x: number, y: number }} to
   * @param {number} [pageNumber]
   */
  async drag(from, to, pageNumber = 1) {
    const canvas = this.page.locator(`.pdf-page[data-page-number="${pageNumber}"] .annotation-canvas`);
    // Bring the stroke, not just some part of the page, into the visible document area.
    await canvas.evaluate(
      (element, ys) => {
        const area = document.getElementById("viewerArea");
        const areaBox = area.getBoundingClientRect();
        const box = element.getBoundingClientRect();
        const top = box.top + box.height * Math.min(...ys);
        const bottom = box.top + box.height * Math.max(...ys);
        if (top < areaBox.top + 20 || bottom > areaBox.bottom - 20) {
          area.style.scrollBehavior = "auto";
          area.scrollBy(0, top - areaBox.top - areaBox.height * 0.3);
          area.style.scrollBehavior = "";
        }
      },
      [from.y, to.y],
    );
    await this.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    const box = await canvas.boundingBox();
    const at = ({ x, y }) => [box.x + box.width * x, box.y + box.height * y];
    await this.page.mouse.move(...at(from));
    await this.page.mouse.down();
    for (let step = 1; step <= 8; step++) {
      const t = step / 8;
      await this.page.mouse.move(...at({ x: from.x + (to.x - from.x) * t, y: from.y + (to.y - from.y) * t }));
    }
    await this.page.mouse.up();
    await this.afterDraftWrite();
  }

  /** Waits past the frame after a change, when the autosave writes the queued draft. */
  async afterDraftWrite() {
    await this.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 20))));
  }

  /**
   * The non-transparent pixels of a page's mark canvases within a box in page fractions.
   * @param {{ x: number, y: number, width: number, height: number }} area
   * @param {number} [pageNumber]
   */
  inkIn(area, pageNumber = 1) {
    return this.page.evaluate(
      ({ area, pageNumber }) => {
        let count = 0;
        for (const selector of [".annotation-canvas", ".highlight-canvas"]) {
          const canvas = document.querySelector(`.pdf-page[data-page-number="${pageNumber}"] ${selector}`);
          if (!canvas || canvas.width === 0) {
            continue;
          }
          const x = Math.floor(area.x * canvas.width);
          const y = Math.floor(area.y * canvas.height);
          const width = Math.max(1, Math.floor(area.width * canvas.width));
          const height = Math.max(1, Math.floor(area.height * canvas.height));
          const { data } = canvas.getContext("2d").getImageData(x, y, width, height);
          for (let index = 3; index < data.length; index += 4) {
            count += data[index] > 0 ? 1 : 0;
          }
        }
        return count;
      },
      { area, pageNumber },
    );
  }

  /** @returns {Promise<{ toasts: string[], statuses: string[] }>} */
  outputs() {
    return this.page.evaluate(() => structuredClone(window.__outputs));
  }

  /** @param {string} id @returns {Promise<string>} */
  text(id) {
    return this.page.evaluate((elementId) => document.getElementById(elementId).textContent, id);
  }
}
