// The window's close request reaches the page, which may cancel it and destroy the window later; local
// storage outlives the program.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";

import { makePdf } from "../support/pdf-fixtures.js";
import { delay, privateEnvironment, ShellSession } from "./support/shell.js";
import { programWindows, requestClose } from "./support/window.js";

const TEST_TIMEOUT_MS = 300_000;

async function waitUntil(check, what, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await delay(100);
  }
}

/** How long a held close must keep the window before the test counts it as kept. */
const HELD_MS = 1500;
const CLOSE_NOT_ANSWERED = "could not answer the close request";
/** The first launch's PDF is shown and its marks can be made. */
const DOCUMENT_SHOWN =
  "return document.querySelector('.pdf-page.is-rendered') !== null && document.getElementById('loadingOverlay').hidden;";
/** The comments of the shown document, as the page's engine holds them. */
const SHOWN_COMMENTS =
  "return Object.values(BriselBlurExtension.annotations.getAll()).flat().map((record) => record.comment);";

async function withSession(environment, body, args = []) {
  const session = await ShellSession.start({ env: environment.env, args });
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
          .evaluate(
            `fetch(__BRISEL_SHELL__.ipcBaseUrl + "plugin%3Awindow%7Cdestroy", { method: "POST", body: "{}" });
            return true;`,
          )
          .catch(() => {});
        await waitUntil(() => programWindows().length === 0, "the window to be destroyed");
        await destroying;
      });
    } finally {
      environment.dispose();
    }
  });

  it("with unsaved changes the window waits for the dialog, and keeping the draft closes it with the marks kept", async () => {
    const environment = privateEnvironment();
    try {
      const pdf = join(environment.home, "contrato.pdf");
      writeFileSync(pdf, await makePdf({ text: () => "Contrato" }));
      await withSession(
        environment,
        async (session) => {
          await session.waitFor(DOCUMENT_SHOWN, { what: "the PDF shown", timeoutMs: 90_000 });
          await session.evaluate(`BriselBlurExtension.annotations.addComment(
              { pageNumber: 1, rects: [{ x: 0.1, y: 0.1, width: 0.2, height: 0.02 }], text: "trecho" }, "guardar");
            return true;`);
          assert.equal(await session.evaluate("return BriselApp.hasUnexportedChanges();"), true);
          requestClose();
          await session.waitFor("return document.getElementById('unsavedDialog').open;", {
            what: "the unsaved-changes dialog",
          });
          await delay(HELD_MS);
          assert.equal(programWindows().length, 1, "the window waits for the user's decision");
          // Clicked after this script has answered: the window goes with the click.
          await session.evaluate(`setTimeout(() => document.querySelector('[data-unsaved-action="keep-draft"]').click(), 200);
            return true;`);
          await waitUntil(() => programWindows().length === 0, "the window to close after the draft was kept");
          assert.ok(!session.log.includes(CLOSE_NOT_ANSWERED), session.log);
        },
        [pdf],
      );
      const kept = await withSession(
        environment,
        async (session) => {
          await session.waitFor(DOCUMENT_SHOWN, { what: "the PDF shown again", timeoutMs: 90_000 });
          return session.evaluate(SHOWN_COMMENTS);
        },
        [pdf],
      );
      assert.deepEqual(kept, ["guardar"]);
    } finally {
      environment.dispose();
    }
  });

  it("a close request the page fails to answer keeps the window, and the page stays usable", async () => {
    const environment = privateEnvironment();
    try {
      await withSession(environment, async (session) => {
        await session.waitFor("return globalThis.BriselApp !== undefined;", { what: "the page to start" });
        // The bridge's answer fails: its promise machinery throws for this request.
        await session.evaluate(`globalThis.intactPromiseAll = Promise.all;
          Promise.all = () => { throw new Error("resposta quebrada"); };
          return true;`);
        requestClose();
        await waitUntil(() => session.log.includes(CLOSE_NOT_ANSWERED), "the shell to see the failed answer");
        await delay(HELD_MS);
        assert.equal(programWindows().length, 1, "an answer not understood keeps the window");

        await session.evaluate("Promise.all = globalThis.intactPromiseAll; return true;");
        assert.equal(
          await session.evaluate("return BriselApp.hasUnexportedChanges();"),
          false,
          "the page still answers",
        );
        requestClose();
        await waitUntil(() => programWindows().length === 0, "the window to close once the page answers");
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
