// Drafts in the desktop program: a large draft is kept; a data folder that cannot be written is told,
// never reported as saved; drafts that local storage held before come along; and the files are the
// owner's. A kill of the whole program: program-drafts-kill.test.js.
import assert from "node:assert/strict";
import { chmodSync, existsSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";

import {
  draftsOnDisk,
  drawStroke,
  MARK_COUNT,
  PACKAGE_FOLDER,
  pagePointer,
  pdfIn,
  withSession,
} from "./support/drafts.js";
import { privateEnvironment, runTool, SHELL_PATH } from "./support/shell.js";

const TEST_TIMEOUT_MS = 600_000;
const SAVED = "Anotações salvas automaticamente.";
const NOT_SAVED = "O navegador não conseguiu salvar as anotações.";

/** Records every text the status line shows from now on into `globalThis.statusTexts`. */
const RECORD_STATUS = `globalThis.statusTexts = [];
  const status = document.getElementById("statusText");
  new MutationObserver(() => statusTexts.push(status.textContent)).observe(status, {
    childList: true, characterData: true, subtree: true });
  return true;`;

/** Every file and folder under `folder` with its permission bits. */
function modesUnder(folder) {
  return readdirSync(folder, { recursive: true }).map((name) => {
    const path = join(folder, name);
    return { name, mode: statSync(path).mode & 0o777, folder: statSync(path).isDirectory() };
  });
}

describe("drafts in the desktop program", { timeout: TEST_TIMEOUT_MS }, () => {
  it("a draft of 2,000 strokes of 200 points is kept and comes back after a restart", async () => {
    const environment = privateEnvironment();
    try {
      const pdf = await pdfIn(environment);
      await withSession(environment, [pdf], async (session) => {
        // About 20 MB of draft, more than local storage's quota; the comment is the change that saves it.
        await session.evaluate(
          `const point = (stroke, index) => ({ x: ((stroke * 7 + index) % 1000) / 1000, y: (index % 200) / 200 });
          const strokes = Array.from({ length: 2000 }, (_, stroke) => ({
            id: "stroke-" + stroke, type: "pen", color: "#2563eb", opacity: 0.8, thicknessRatio: 0.004, smoothing: 0,
            points: Array.from({ length: 200 }, (_, index) => point(stroke, index)),
          }));
          // Spread over 50 page keys, as a long document's marks are: the one-page PDF draws only the first.
          const pages = {};
          strokes.forEach((stroke, index) => (pages[1 + (index % 50)] ??= []).push(stroke));
          BriselBlurExtension.annotations.setDocument(pages);
          BriselBlurExtension.annotations.addComment(
            { pageNumber: 1, rects: [{ x: 0.1, y: 0.1, width: 0.2, height: 0.02 }], text: "trecho" }, "pesado");
          return true;`,
          [],
          { timeoutMs: 240_000 },
        );
        await session.waitFor(
          `return document.getElementById("statusText").textContent === ${JSON.stringify(SAVED)};`,
          {
            what: "the heavy draft saved",
            timeoutMs: 240_000,
          },
        );
      });
      const restored = await withSession(environment, [pdf], (session) => session.evaluate(MARK_COUNT));
      assert.equal(restored, 2001);
    } finally {
      environment.dispose();
    }
  });

  it("a data folder that cannot be written shows the notice and never reports the marks as saved", async (t) => {
    if (process.getuid?.() !== 0) {
      t.skip("a private read-only mount needs root");
      return;
    }
    const environment = privateEnvironment();
    try {
      const pdf = await pdfIn(environment);
      const data = environment.env.XDG_DATA_HOME;
      // The program runs in a mount namespace of its own, where its data folder is mounted read-only:
      // root ignores file modes, a read-only mount refuses even root.
      const program = join(environment.home, "read-only-data.sh");
      writeFileSync(
        program,
        `#!/bin/sh
exec unshare -m sh -c 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' sh ${JSON.stringify(data)} ${JSON.stringify(SHELL_PATH)} "$@"
`,
      );
      chmodSync(program, 0o755);
      runTool("mkdir", ["-p", join(data, PACKAGE_FOLDER)]);
      await withSession(
        environment,
        [pdf],
        async (session) => {
          await session.evaluate(`BriselApp.selectTool("pen"); return true;`);
          await session.evaluate(RECORD_STATUS);
          const at = await pagePointer(session);
          drawStroke(at, 0.2);
          drawStroke(at, 0.3);
          await session.waitFor(
            `return document.getElementById("toast").textContent === ${JSON.stringify(NOT_SAVED)};`,
            {
              what: "the notice of the failed write",
            },
          );
          await session.evaluate(`await AnnotationStorage.settle(); return true;`);
          const statuses = await session.evaluate("return statusTexts;");
          assert.ok(!statuses.includes(SAVED), `the status never said saved: ${JSON.stringify(statuses)}`);
          assert.equal(await session.evaluate(`return document.getElementById("statusText").textContent;`), NOT_SAVED);
          assert.equal(await session.evaluate("return BriselApp.hasUnexportedChanges();"), true);
          // Keeping the draft is refused while it cannot be written.
          await session.evaluate(`void BriselApp.resolveUnsavedChanges(); return true;`);
          await session.waitFor("return document.getElementById('unsavedDialog').open;", { what: "the dialog" });
          await session.waitFor("return !document.getElementById('unsavedDraftWarning').hidden;", {
            what: "the warning that the draft is stored nowhere",
          });
          await session.click('[data-unsaved-action="keep-draft"]');
          await session.waitFor(
            `return document.getElementById('unsavedDraftWarning').textContent.startsWith("O rascunho ainda não pôde ser salvo.");`,
            { what: "the refusal to keep an unwritable draft" },
          );
          assert.equal(await session.evaluate("return document.getElementById('unsavedDialog').open;"), true);
        },
        program,
      );
    } finally {
      environment.dispose();
    }
  });

  it("a draft that local storage held before opens with its marks, and the draft files are the owner's", async () => {
    const environment = privateEnvironment();
    try {
      const pdf = await pdfIn(environment);
      const folder = join(environment.env.XDG_DATA_HOME, PACKAGE_FOLDER);
      const drafts = join(folder, "drafts");
      // A draft written the way the program wrote drafts before: into local storage only.
      await withSession(environment, [pdf], async (session) => {
        await session.evaluate(`BriselBlurExtension.annotations.addComment(
            { pageNumber: 1, rects: [{ x: 0.1, y: 0.1, width: 0.2, height: 0.02 }], text: "trecho" }, "de antes");
          return true;`);
        await session.waitFor(
          `return document.getElementById("statusText").textContent === ${JSON.stringify(SAVED)};`,
          {
            what: "the draft saved",
          },
        );
        const [{ key, value }] = draftsOnDisk(environment);
        await session.evaluate(`localStorage.setItem(args[0], args[1]); return true;`, [key, value]);
      });
      rmSync(drafts, { recursive: true });

      const comments = await withSession(environment, [pdf], (session) =>
        session.evaluate(
          "return Object.values(BriselBlurExtension.annotations.getAll()).flat().map((record) => record.comment);",
        ),
      );
      assert.deepEqual(comments, ["de antes"]);
      assert.ok(existsSync(drafts), "the draft was copied into the program's files");

      const modes = [{ name: ".", mode: statSync(folder).mode & 0o777, folder: true }, ...modesUnder(drafts)];
      for (const entry of modes) {
        assert.equal(entry.mode, entry.folder ? 0o700 : 0o600, `${entry.name}: ${entry.mode.toString(8)}`);
      }
      assert.equal(statSync(drafts).mode & 0o777, 0o700);
    } finally {
      environment.dispose();
    }
  });
});
