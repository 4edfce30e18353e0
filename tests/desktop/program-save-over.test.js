// Saving a marked copy over a file that exists, through the program's own save dialog answered on the
// display as a person answers it: the chosen file takes the new bytes and keeps its place in the system (an
// owner-only file stays owner-only, a link stays a link and its target receives the bytes).
import assert from "node:assert/strict";
import { chmodSync, lstatSync, mkdirSync, readFileSync, readlinkSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";

import { pdfOfPageEntries } from "../support/pdf-fixtures.js";
import { delay, privateEnvironment, runTool, searchWindows, ShellSession } from "./support/shell.js";

const TEST_TIMEOUT_MS = 300_000;
const STEP_TIMEOUT_MS = 60_000;
const DOCUMENT_SHOWN =
  "return document.querySelector('.pdf-page.is-rendered') !== null && document.getElementById('loadingOverlay').hidden;";
const DIALOG_TITLE = "Salvar cópia marcada";
/** How long the save dialog gets to act on an answer before it is answered again. */
const ANSWER_RETRY_MS = 4_000;
const OLD_CONTENT = "conteúdo anterior, que o novo substitui por inteiro";

/** Ids of the windows the display shows now. */
function shownWindows() {
  return searchWindows("--onlyvisible", "--name", ".*");
}

/**
 * Whether `window` is a dialog that `owner` asks with (the replace question, or an error about a name that
 * came out wrong). Other windows come and go beside the save dialog (GTK's 1 by 1 helper windows, the name
 * entry's completion list, which takes a Return as the choice of a listed name): none of them may take the
 * answer meant for a question.
 * @param {string} window
 * @param {string} owner
 */
function isDialogOf(window, owner) {
  try {
    const properties = runTool("xprop", ["-id", window, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR"]);
    const ownerId = /WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)/.exec(properties)?.[1];
    return properties.includes("_NET_WM_WINDOW_TYPE_DIALOG") && Number(ownerId) === Number(owner);
  } catch {
    // Gone meanwhile.
    return false;
  }
}

/**
 * Polls until `find` gives a value.
 * @template T
 * @param {() => T | undefined} find
 * @param {string} what
 * @returns {Promise<T>}
 */
async function waitUntil(find, what) {
  const deadline = Date.now() + STEP_TIMEOUT_MS;
  for (;;) {
    const found = find();
    if (found) {
      return found;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await delay(100);
  }
}

/** Gives `window` the keyboard and presses `keys` (xdotool key names). */
function press(window, ...keys) {
  runTool("xdotool", ["windowfocus", "--sync", window]);
  runTool("xdotool", ["key", "--clearmodifiers", "--window", window, ...keys]);
}

/** The window's title, or "" for a window without one. */
function windowName(window) {
  try {
    return runTool("xdotool", ["getwindowname", window]).trim();
  } catch {
    return "";
  }
}

/**
 * Answers the save dialog as a person does: types `path` as the file's name, accepts, and confirms that the
 * existing file is replaced.
 * @param {string} path
 */
async function chooseInSaveDialog(path) {
  const dialog = await waitUntil(
    () => searchWindows("--onlyvisible", "--name", `^${DIALOG_TITLE}$`)[0],
    "the save dialog",
  );
  const before = new Set(shownWindows());
  // Answered until the dialog closes, as a person would when nothing seems to happen: a dialog that the save
  // dialog asks with (the replace question, or an error about a name that came out wrong) takes a Return;
  // else the name is typed again and accepted. On a busy machine the name entry's completion may take a
  // Return for itself or the replace question may show late, and the folder loading under the typing may
  // complete a name into another.
  let lastAnswer = 0;
  let shown = [];
  try {
    await waitUntil(() => {
      shown = shownWindows();
      if (!shown.includes(dialog)) {
        return true;
      }
      if (Date.now() - lastAnswer > ANSWER_RETRY_MS) {
        const question = shown.find((id) => !before.has(id) && isDialogOf(id, dialog));
        try {
          if (question) {
            press(question, "Return");
          } else {
            press(dialog, "ctrl+a");
            runTool("xdotool", ["type", "--clearmodifiers", "--delay", "20", path]);
            press(dialog, "Return");
          }
        } catch {
          // The window closed meanwhile; the next turn looks again.
        }
        lastAnswer = Date.now();
      }
      return false;
    }, "the save dialog answered");
  } catch (error) {
    const windows = shown.filter((id) => !before.has(id) || id === dialog).map((id) => `"${windowName(id)}"`);
    throw new Error(`${error.message}; windows shown after the dialog: ${windows.join(", ")}`, { cause: error });
  }
}

/**
 * Exports the shown document's marked copy and answers the dialog with `path`; the copy's bytes as the
 * program wrote them.
 * @param {ShellSession} session
 * @param {string} path
 * @returns {Promise<Buffer>}
 */
async function saveMarkedCopyAs(session, path) {
  // The program's own channel, which asks with the save dialog and writes the file, records each save it
  // began and what it saved, so that a second save (a key meant for the dialog that reached the page's
  // export button) fails as such rather than as a save that never ended.
  await session.evaluate(`globalThis.savesBegun = 0;
    globalThis.savedCopies = [];
    const channel = (globalThis.desktopPdfSave ??= globalThis.BriselPdfSave);
    globalThis.BriselPdfSave = { save: async (bytes, fileName) => {
      savesBegun++;
      try {
        const result = await channel.save(bytes, fileName);
        savedCopies.push({ bytes: Array.from(bytes), result });
        return result;
      } catch (error) {
        savedCopies.push({ bytes: [], result: { status: String(error) } });
        throw error;
      }
    } };
    return true;`);
  await session.click("#exportButton");
  await chooseInSaveDialog(path);
  await session.waitFor("return globalThis.savedCopies.length > 0;", {
    what: "the copy saved",
    timeoutMs: STEP_TIMEOUT_MS,
  });
  const { begun, copies } = await session.evaluate("return { begun: savesBegun, copies: savedCopies };");
  assert.equal(begun, 1, "one save began");
  const [{ bytes, result }] = copies;
  assert.equal(result.status, "saved");
  return Buffer.from(bytes);
}

describe("saving over a file in the program", { timeout: TEST_TIMEOUT_MS }, () => {
  it("keeps an owner-only file owner-only, and a link a link whose target takes the bytes", async () => {
    const environment = privateEnvironment();
    let session;
    try {
      const pdf = join(environment.home, "contrato.pdf");
      writeFileSync(pdf, pdfOfPageEntries(["/Type /Page /MediaBox [0 0 300 300]"]));
      const saves = join(environment.home, "salvos");
      mkdirSync(join(saves, "real"), { recursive: true });
      const ownerOnly = join(saves, "privado.pdf");
      writeFileSync(ownerOnly, OLD_CONTENT);
      chmodSync(ownerOnly, 0o600);
      const target = join(saves, "real", "alvo.pdf");
      writeFileSync(target, OLD_CONTENT);
      chmodSync(target, 0o640);
      const link = join(saves, "atalho.pdf");
      symlinkSync("real/alvo.pdf", link);

      session = await ShellSession.start({ env: environment.env, args: [pdf] });
      await session.waitFor(DOCUMENT_SHOWN, { what: "the PDF shown", timeoutMs: 90_000 });

      const first = await saveMarkedCopyAs(session, ownerOnly);
      assert.ok(first.subarray(0, 5).equals(Buffer.from("%PDF-")), "a PDF was saved");
      assert.ok(readFileSync(ownerOnly).equals(first), "the file holds the copy, whole");
      assert.equal(lstatSync(ownerOnly).mode & 0o7777, 0o600, "still owner-only");

      const second = await saveMarkedCopyAs(session, link);
      assert.ok(lstatSync(link).isSymbolicLink(), "the link stays a link");
      assert.equal(readlinkSync(link), "real/alvo.pdf");
      assert.ok(readFileSync(target).equals(second), "the link's target holds the copy");
      assert.equal(lstatSync(target).mode & 0o7777, 0o640, "the target keeps its mode");
    } finally {
      await session?.close();
      environment.dispose();
    }
  });
});
