// Starts Debian's Chromium through playwright-core with the flags this machine needs.
import { chromium } from "playwright-core";

export const CHROMIUM_PATH = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-quic",
  "--no-first-run",
];

/** Time a browser gets to start before the test gives up, so a hung browser never hangs CI. */
const LAUNCH_TIMEOUT_MS = 30_000;

/**
 * @param {{ args?: string[], headless?: boolean }} [options] extra Chromium arguments; a headed browser
 *   needs a display (Xvfb)
 * @returns {Promise<import("playwright-core").Browser>}
 */
export function launchBrowser({ args = [], headless = true } = {}) {
  return chromium.launch({
    executablePath: CHROMIUM_PATH,
    headless,
    args: [...CHROMIUM_ARGS, ...args],
    timeout: LAUNCH_TIMEOUT_MS,
  });
}

/**
 * Runs `body` with a fresh browser and a served copy of web/dist, closing both whatever happens.
 * @template T
 * @param {(ctx: { browser: import("playwright-core").Browser, url: string }) => Promise<T>} body
 * @param {{ routes?: Record<string, any>, args?: string[] }} [options]
 * @returns {Promise<T>}
 */
export async function withServedBrowser(body, { routes, args } = {}) {
  const { startStaticServer } = await import("./server.js");
  const server = await startStaticServer({ routes });
  let browser;
  try {
    browser = await launchBrowser({ args });
    return await body({ browser, url: server.url });
  } finally {
    await browser?.close().catch(() => {});
    await server.close();
  }
}

/**
 * Forwards a page's console errors and uncaught exceptions into a list the test can check.
 * @param {import("playwright-core").Page} page
 * @returns {string[]}
 */
export function collectPageErrors(page) {
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") {
      errors.push(message.text());
    }
  });
  return errors;
}
