// The window's close request reaches the page, which may cancel it and destroy the window later; local
// storage outlives the program.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, it } from "node:test";

import { ShellSession, delay, privateEnvironment, runTool } from "./support/shell.js";

const TEST_TIMEOUT_MS = 120_000;
const REQUEST_CLOSE = join(import.meta.dirname, "support/request-close.py");
const TITLE = "^Brisel PDF - Quenfor$";

function programWindows() {
  try {
    return runTool("xdotool", ["search", "--name", TITLE]).trim().split("\n");
  } catch {
    return [];
  }
}

/** Sends the window manager's close request to the program's window. */
function requestClose() {
  const [window] = programWindows();
  assert.ok(window, "the program's window exists");
  runTool("python3", [REQUEST_CLOSE, window]);
}

async function waitUntil(check, what, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await delay(100);
  }
}

async function withSession(environment, body) {
  const session = await ShellSession.start({ env: environment.env });
  try {
    await session.waitFor("return document.readyState === 'complete';", { what: "the page to load" });
    return await body(session);
  } finally {
    await session.close();
  }
}

describe("closing the window", { timeout: TEST_TIMEOUT_MS }, () => {
  it("asks the page, keeps the window while the page cancels, and closes when the page destroys it", async () => {
    const environment = privateEnvironment();
    try {
      await withSession(environment, async (session) => {
        await session.evaluate(`globalThis.closeRequests = 0;
          __BRISEL_SHELL__.onCloseRequested((request) => { globalThis.closeRequests++; request.preventDefault(); });
          return true;`);
        requestClose();
        await session.waitFor("return closeRequests === 1;", { what: "the close request in the page" });
        await delay(500);
        assert.equal(programWindows().length, 1, "a cancelled close keeps the window");

        // The script's own answer may go down with the window (a busy machine delivers it late): only the
        // window's end is awaited.
        const destroying = session
          .evaluate(`fetch(__BRISEL_SHELL__.ipcBaseUrl + "plugin%3Awindow%7Cdestroy", { method: "POST", body: "{}" });
            return true;`)
          .catch(() => {});
        await waitUntil(() => programWindows().length === 0, "the window to be destroyed");
        await destroying;
      });
    } finally {
      environment.dispose();
    }
  });

  it("closes at once when the page does not cancel", async () => {
    const environment = privateEnvironment();
    try {
      await withSession(environment, async (session) => {
        await session.evaluate(`__BRISEL_SHELL__.onCloseRequested(() => {}); return true;`);
        requestClose();
        await waitUntil(() => programWindows().length === 0, "the window to close");
      });
    } finally {
      environment.dispose();
    }
  });
});

describe("browser data", { timeout: TEST_TIMEOUT_MS }, () => {
  it("keeps local storage across restarts in the user's data folder", async () => {
    const environment = privateEnvironment();
    try {
      await withSession(environment, (session) =>
        session.evaluate(`localStorage.setItem("brisel-desktop-test", "guardado"); return true;`),
      );
      const kept = await withSession(environment, (session) =>
        session.evaluate(`return localStorage.getItem("brisel-desktop-test");`),
      );
      assert.equal(kept, "guardado");
    } finally {
      environment.dispose();
    }
  });
});
