// The page's process ended from outside (as a crash inside a PDF, the out-of-memory killer or a sandbox
// violation ends it): the program starts the page again and says so, the window works at once, and the
// marks saved before come back with their document; a page that keeps ending is not restarted for ever.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";

import { makePdf } from "../support/pdf-fixtures.js";
import { DOCUMENT_SHOWN, MARKS, marksOnDisk, marksOnDiskReach } from "./support/drafts.js";
import { drawStroke, pagePointer, STROKE_XS } from "./support/pointer.js";
import { readScreen } from "./support/screen.js";
import { delay, privateEnvironment, runToEnd, ShellSession } from "./support/shell.js";
import { programWindows, requestClose } from "./support/window.js";

const TEST_TIMEOUT_MS = 600_000;
/** The page's process as the system names it (command names are cut to 15 bytes). */
const PAGE_PROCESS = "WebKitWebProces";

const RESTARTED = "A página parou de funcionar e foi reiniciada; as marcas salvas voltam ao abrir o documento de novo.";
const NOT_RESTARTED =
  "A página do Brisel PDF parou várias vezes seguidas e não foi reiniciada. Feche e abra o programa de novo.";
const SAVED = "Anotações salvas automaticamente.";
/** The pen's colour as the page draws it by default (#1f2937). */
const PEN_COLOUR = [0x1f, 0x29, 0x37];

const TAB_NAMES = `[...document.querySelectorAll(".document-tab-label")].map((label) => label.textContent).join()`;
const STATUS = `document.getElementById("statusText").textContent`;
const TOAST = `document.getElementById("toast").textContent`;

/** Rows of the first document's strokes. */
const FIRST_ROWS = [0.2, 0.35, 0.5];

async function waitUntil(check, what, timeoutMs = 20_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await delay(100);
  }
}

/** Whether a process runs (a killed one stays a zombie until its parent takes notice). */
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ")[0] !== "Z";
  } catch {
    return false;
  }
}

/** The ids of the running page processes of the program. */
function pageProcesses(session) {
  return session
    .descendants()
    .filter((process) => process.name === PAGE_PROCESS && running(process.pid))
    .map((process) => process.pid);
}

/** Kills the page's process at once, as the system's out-of-memory killer does; answers its ids. */
async function killPage(session) {
  const killed = await waitUntil(() => {
    const pages = pageProcesses(session);
    return pages.length > 0 && pages;
  }, "the page's process");
  for (const pid of killed) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // Ended meanwhile.
    }
  }
  return killed;
}

/**
 * Waits until a page process other than the `killed` ones runs, attaches a new WebDriver session (the
 * driver drops its own with the page), and waits until the page answers `script` truly.
 */
async function restarted(session, killed, script, what) {
  await waitUntil(
    () => pageProcesses(session).some((pid) => !killed.includes(pid)),
    `a new page process after the kill (${what})`,
    60_000,
  );
  await session.reconnect();
  return session.waitFor(script, { what, timeoutMs: 90_000, retryErrors: true });
}

/** Whether the screen shows the pen's colour near (x, y). */
function penShownNear(screen, [x, y]) {
  for (let dy = -4; dy <= 4; dy++) {
    for (let dx = -4; dx <= 4; dx++) {
      const pixel = screen.at(x + dx, y + dy);
      if (pixel.reduce((sum, channel, index) => sum + Math.abs(channel - PEN_COLOUR[index]), 0) < 24) {
        return true;
      }
    }
  }
  return false;
}

/** Hands a PDF to the running window as a later launch does (the way a file manager opens it). */
async function openLater(environment, name) {
  const later = await runToEnd([name], { env: environment.env, cwd: environment.home });
  assert.equal(later.status, 0, later.stderr);
}

describe("a page whose process is killed", { timeout: TEST_TIMEOUT_MS }, () => {
  it("starts again and says so; the window opens, draws and guards its close, and saved strokes come back", async () => {
    const environment = privateEnvironment();
    try {
      for (const [name, text] of [
        ["contrato.pdf", "Contrato"],
        ["recibo.pdf", "Recibo"],
      ]) {
        writeFileSync(join(environment.home, name), await makePdf({ text: () => text }));
      }
      const session = await ShellSession.start({
        env: environment.env,
        args: [join(environment.home, "contrato.pdf")],
      });
      try {
        await session.waitFor(DOCUMENT_SHOWN, { what: "the PDF shown", timeoutMs: 90_000 });
        await session.evaluate(`BriselApp.selectTool("pen"); return true;`);
        let at = await pagePointer(session);
        for (const row of FIRST_ROWS) {
          drawStroke(at, row);
        }
        await session.waitFor(`return ${MARKS} === ${FIRST_ROWS.length};`, { what: "every stroke drawn" });
        await marksOnDiskReach(environment, [FIRST_ROWS.length], "the strokes on disk");

        const killed = await killPage(session);
        await restarted(
          session,
          killed,
          `return ${STATUS} === ${JSON.stringify(RESTARTED)} && ${TOAST} === ${JSON.stringify(RESTARTED)};`,
          "the notice of the restart",
        );
        assert.equal(await session.evaluate(`return ${TAB_NAMES};`), "", "the new page starts without documents");
        assert.deepEqual(marksOnDisk(environment), [FIRST_ROWS.length], "the draft outlived the page");

        // The new page works at once: a document opens, and real pointer input draws on it.
        await openLater(environment, "recibo.pdf");
        await session.waitFor(`return ${TAB_NAMES} === "recibo.pdf";`, { what: "the second PDF in a tab" });
        await session.waitFor(DOCUMENT_SHOWN, { what: "the second PDF shown", timeoutMs: 90_000 });
        await session.evaluate(`BriselApp.selectTool("pen"); return true;`);
        at = await pagePointer(session);
        drawStroke(at, 0.3);
        await session.waitFor(`return ${MARKS} === 1;`, { what: "the stroke on the second PDF" });
        await session.waitFor(`return ${STATUS} === ${JSON.stringify(SAVED)};`, { what: "the stroke saved" });
        await marksOnDiskReach(environment, [1, FIRST_ROWS.length], "the second draft on disk");

        // The first document opened again shows the strokes saved before the kill, on the screen too.
        await openLater(environment, "contrato.pdf");
        await session.waitFor(`return ${TAB_NAMES} === "recibo.pdf,contrato.pdf";`, { what: "the first PDF again" });
        await session.waitFor(`return ${MARKS} === ${FIRST_ROWS.length};`, { what: "the saved strokes back" });
        await session.waitFor(DOCUMENT_SHOWN, { what: "the first PDF shown again", timeoutMs: 90_000 });
        at = await pagePointer(session);
        const middle = (STROKE_XS[1] + STROKE_XS[2]) / 2;
        await waitUntil(() => {
          const screen = readScreen();
          return FIRST_ROWS.every((row) => penShownNear(screen, at(middle, row)));
        }, "the saved strokes on the screen");

        // The new page's close guard is in force again: the changes not saved as a copy hold the close.
        requestClose();
        await session.waitFor("return document.getElementById('unsavedDialog').open;", {
          what: "the unsaved-changes dialog",
        });
        assert.equal(programWindows().length, 1, "the window waits for the user's decision");
      } finally {
        await session.close();
      }
    } finally {
      environment.dispose();
    }
  });

  it("that keeps ending is not restarted: the window says so, and closes at once", async () => {
    const environment = privateEnvironment();
    try {
      const session = await ShellSession.start({ env: environment.env });
      try {
        await session.waitFor("return globalThis.BriselApp !== undefined;", { what: "the page to start" });
        let killed = await killPage(session);
        await restarted(session, killed, `return ${STATUS} === ${JSON.stringify(RESTARTED)};`, "the first restart");
        killed = [...killed, ...(await killPage(session))];
        await restarted(session, killed, `return ${STATUS} === ${JSON.stringify(RESTARTED)};`, "the second restart");

        // The third end within a minute: the notice instead of our page, which takes no commands.
        killed = [...killed, ...(await killPage(session))];
        await restarted(
          session,
          killed,
          `return document.getElementById("page-not-restarted")?.textContent === ${JSON.stringify(NOT_RESTARTED)};`,
          "the notice that the page is not restarted",
        );
        assert.equal(await session.evaluate("return location.href;"), "about:blank");
        const call = await session.evaluate(
          `return fetch(__BRISEL_SHELL__.ipcBaseUrl + "take_pending_pdf", { method: "POST", body: "{}" }).then(
             (response) => response.status, () => "failed");`,
        );
        assert.notEqual(call, 200, "the notice page's command does not get through");

        // Not even the notice page runs: the window shows the notice itself, and no page process starts.
        await killPage(session);
        await waitUntil(
          () => session.log.includes("while the window told why the page stopped"),
          "the window to show the notice",
        );
        assert.deepEqual(pageProcesses(session), [], "no page process is started again");

        requestClose();
        await waitUntil(() => programWindows().length === 0, "the window to close at once", 5_000);
      } finally {
        await session.close();
      }
    } finally {
      environment.dispose();
    }
  });
});
