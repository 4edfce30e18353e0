// Printing in a plain browser with a real print dialog: a headed Chromium on the Xvfb display these
// tests run under. The hidden frame that holds the copy must outlive the dialog; removing it closes the
// dialog, once while its preview was still loading on a busy machine.
import assert from "node:assert/strict";
import { test } from "node:test";

import { launchBrowser } from "../browser/support/browser.js";
import { startStaticServer } from "../browser/support/server.js";
import { makePdf } from "../support/pdf-fixtures.js";

const TEST_TIMEOUT_MS = 180_000;
/** The frame used to be removed this long after it loaded, taking the dialog with it. */
const OLD_FRAME_LIFETIME_MS = 6_000;
const STEP_TIMEOUT_MS = 60_000;
const PRINT_DIALOG = "chrome://print/";

/** @param {import("playwright-core").CDPSession} browserSession */
async function printDialogs(browserSession) {
  const { targetInfos } = await browserSession.send("Target.getTargets");
  return targetInfos.filter((target) => target.url.startsWith(PRINT_DIALOG));
}

/**
 * @param {() => Promise<boolean>} condition
 * @param {string} what
 */
async function waitUntil(condition, what) {
  const deadline = Date.now() + STEP_TIMEOUT_MS;
  while (!(await condition())) {
    if (Date.now() > deadline) {
      throw new Error(`gave up waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

test(
  "the print dialog stays open past the old frame lifetime, until the print ends",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    const pdf = Buffer.from(await makePdf({ pages: 3 }));
    const server = await startStaticServer();
    let browser;
    try {
      browser = await launchBrowser({ headless: false });
      const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
      page.setDefaultTimeout(STEP_TIMEOUT_MS);
      await page.goto(server.url);
      await page.waitForFunction(() => globalThis.BriselApp !== undefined);
      await page.evaluate(
        (bytes) => BriselApp.openFile(new File([new Uint8Array(bytes)], "contrato.pdf", { type: "application/pdf" })),
        [...pdf],
      );
      await page.evaluate(() => {
        window.frameEvents = [];
        new MutationObserver((mutations) => {
          for (const mutation of mutations) {
            for (const node of mutation.addedNodes) {
              if (node.tagName === "IFRAME") {
                node.addEventListener("load", () => window.frameEvents.push(["load", performance.now()]));
              }
            }
            for (const node of mutation.removedNodes) {
              if (node.tagName === "IFRAME") {
                window.frameEvents.push(["removed", performance.now()]);
              }
            }
          }
        }).observe(document.body, { childList: true });
      });
      const browserSession = await browser.newBrowserCDPSession();

      await page.keyboard.press("Control+p");
      await waitUntil(async () => (await printDialogs(browserSession)).length === 1, "the print dialog");
      await page.waitForFunction(() => window.frameEvents.some(([kind]) => kind === "load"));
      const loadedAt = await page.evaluate(() => window.frameEvents.find(([kind]) => kind === "load")[1]);
      // Well past the old lifetime, the dialog and its frame are still there.
      await page.waitForFunction((until) => performance.now() > until, loadedAt + 2 * OLD_FRAME_LIFETIME_MS, {
        timeout: STEP_TIMEOUT_MS,
      });
      assert.equal((await printDialogs(browserSession)).length, 1, "the dialog is still open");
      assert.equal(
        await page.evaluate(() => document.querySelectorAll("iframe").length),
        1,
        "the frame is still there",
      );
      assert.equal(await page.textContent("#statusText"), "Janela de impressão preparada com o PDF marcado.");

      // The end of the print, as the frame's window reports it (keys sent to the dialog under Xvfb do not
      // reach it reliably, so the event is dispatched here): the frame goes.
      await page.evaluate(() => document.querySelector("iframe").contentWindow.dispatchEvent(new Event("afterprint")));
      await page.waitForFunction(() => document.querySelectorAll("iframe").length === 0);
    } finally {
      await browser?.close().catch(() => {});
      await server.close();
    }
  },
);
