// Drafts in the desktop program: on disk before the page says they are saved, so a crash of the whole
// program loses at most the change in progress; a data folder that cannot be written is told, never
// reported as saved; drafts that local storage held before come along; and the files are the owner's.
import assert from "node:assert/strict";
import { chmodSync, existsSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";

import { makePdf } from "../support/pdf-fixtures.js";
import { drawStroke, pagePointer } from "./support/pointer.js";
import { delay, privateEnvironment, runTool, SHELL_PATH, ShellSession } from "./support/shell.js";

const TEST_TIMEOUT_MS = 600_000;
/** The program's folder under the user's data folder. */
const PACKAGE_FOLDER = "brisel-pdf-quenfor";
const SAVED = "Anotações salvas automaticamente.";
const NOT_SAVED = "O navegador não conseguiu salvar as anotações.";

const DOCUMENT_SHOWN =
  "return document.querySelector('.pdf-page.is-rendered') !== null && document.getElementById('loadingOverlay').hidden;";
const MARKS = "Object.values(BriselBlurExtension.annotations.getAll()).flat().length";
const MARK_COUNT = `return ${MARKS};`;

/** Pen strokes drawn before the one whose kill is timed; each is awaited on disk. */
const STROKES_BEFORE = 19;
/** Pause between two strokes, about a quick user's. */
const STROKE_PAUSE_MS = 60;

async function withSession(environment, args, body, program = SHELL_PATH) {
  const session = await ShellSession.start({ env: environment.env, args, program });
  try {
    await session.waitFor(DOCUMENT_SHOWN, { what: "the PDF shown", timeoutMs: 90_000 });
    return await body(session);
  } finally {
    await session.close();
  }
}

async function pdfIn(environment) {
  const pdf = join(environment.home, "contrato.pdf");
  writeFileSync(pdf, await makePdf({ text: () => "Contrato" }));
  return pdf;
}

/** Rows of the strokes, spread over the part of the page in view. */
const strokeRow = (stroke) => 0.05 + (stroke * 0.9) / STROKES_BEFORE;

/**
 * Waits, polling without pause, until the page holds `count` marks: the last stroke is in the page, and
 * the time until the kill starts from there.
 */
async function strokeInPage(session, count) {
  const deadline = Date.now() + 20_000;
  while ((await session.evaluate(MARK_COUNT)) !== count) {
    assert.ok(Date.now() < deadline, "the last stroke reached the page");
  }
}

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
  for (const killAfterMs of [50, 150, 600]) {
    it(`a kill of the whole program ${killAfterMs} ms after the last stroke loses at most that stroke`, async () => {
      const environment = privateEnvironment();
      try {
        const pdf = await pdfIn(environment);
        const session = await ShellSession.start({ env: environment.env, args: [pdf] });
        try {
          await session.waitFor(DOCUMENT_SHOWN, { what: "the PDF shown", timeoutMs: 90_000 });
          await session.evaluate(`BriselApp.selectTool("pen"); return true;`);
          const at = await pagePointer(session);
          for (let stroke = 0; stroke < STROKES_BEFORE; stroke++) {
            drawStroke(at, strokeRow(stroke));
            await delay(STROKE_PAUSE_MS);
          }
          // Input reaches the page later than xdotool sends it.
          await session.waitFor(`return ${MARKS} === ${STROKES_BEFORE};`, {
            what: "every stroke drawn",
          });
          await session.waitFor(`return AnnotationStorage.settle().then(() => !AnnotationStorage.landing);`, {
            what: "the strokes on disk",
          });
          drawStroke(at, strokeRow(STROKES_BEFORE));
          await strokeInPage(session, STROKES_BEFORE + 1);
          await delay(killAfterMs);
        } finally {
          await session.killAll();
        }
        const restored = await withSession(environment, [pdf], (restarted) => restarted.evaluate(MARK_COUNT));
        assert.ok(restored >= STROKES_BEFORE, `${restored} strokes came back`);
        if (killAfterMs >= 150) {
          assert.equal(restored, STROKES_BEFORE + 1, "a stroke finished 150 ms before the kill is on disk");
        }
      } finally {
        environment.dispose();
      }
    });
  }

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
        const [{ key, value }] = readdirSync(drafts)
          .map((name) => readFileSync(join(drafts, name), "utf8"))
          .map((content) => {
            const newline = content.indexOf("\n");
            return { key: JSON.parse(content.slice(0, newline)), value: content.slice(newline + 1) };
          })
          .filter((draft) => draft.key.startsWith("brisel-pdf-leve:v1:"));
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
