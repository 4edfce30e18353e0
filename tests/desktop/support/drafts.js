// What the desktop draft tests share: a document in the test's home, a session that waits for it to
// show, the marks the page holds and those its drafts hold on disk, and (from the pointer support) pen
// strokes drawn with the real pointer.
import { isDeepStrictEqual } from "node:util";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { makePdf } from "../../support/pdf-fixtures.js";
import { delay, SHELL_PATH, ShellSession } from "./shell.js";

export { drawStroke, pagePointer } from "./pointer.js";

export const DOCUMENT_SHOWN =
  "return document.querySelector('.pdf-page.is-rendered') !== null && document.getElementById('loadingOverlay').hidden;";
export const MARKS = "Object.values(BriselBlurExtension.annotations.getAll()).flat().length";
export const MARK_COUNT = `return ${MARKS};`;

/** The program's folder under the user's data folder. */
export const PACKAGE_FOLDER = "brisel-pdf-quenfor";
/** The keys of the documents' drafts. */
const DRAFT_PREFIX = "brisel-pdf-leve:v1:";

/**
 * The documents' drafts on disk, by key: each file holds the draft's key as a JSON line, then the draft.
 * @param {{ env: Record<string, string> }} environment
 * @returns {{ key: string, value: string }[]}
 */
export function draftsOnDisk(environment) {
  const folder = join(environment.env.XDG_DATA_HOME, PACKAGE_FOLDER, "drafts");
  return readdirSync(folder)
    .map((name) => readFileSync(join(folder, name), "utf8"))
    .map((content) => {
      const newline = content.indexOf("\n");
      return { key: JSON.parse(content.slice(0, newline)), value: content.slice(newline + 1) };
    })
    .filter(({ key }) => key.startsWith(DRAFT_PREFIX));
}

/**
 * The number of marks of each document's draft on disk, in ascending order.
 * @param {{ env: Record<string, string> }} environment
 * @returns {number[]}
 */
export function marksOnDisk(environment) {
  return draftsOnDisk(environment)
    .map(({ value }) => Object.values(JSON.parse(value).annotations).flat().length)
    .sort((a, b) => a - b);
}

/**
 * Waits until the drafts on disk hold `expected` marks (as {@link marksOnDisk} counts them). The page
 * writes a change after its next frame, so what it holds reaches the disk a little later.
 * @param {{ env: Record<string, string> }} environment
 * @param {number[]} expected
 * @param {string} what
 */
export async function marksOnDiskReach(environment, expected, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  let found;
  for (;;) {
    try {
      found = marksOnDisk(environment);
    } catch (error) {
      // No folder yet, or a file replaced while read.
      found = error.message;
    }
    if (isDeepStrictEqual(found, expected)) {
      return;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}: ${JSON.stringify(found)} on disk`);
    }
    await delay(100);
  }
}

/**
 * Starts the program with `args`, waits until its document shows, runs `body` and closes the program.
 * @template T
 * @param {{ env: Record<string, string> }} environment
 * @param {string[]} args
 * @param {(session: ShellSession) => Promise<T>} body
 * @param {string} [program]
 * @returns {Promise<T>}
 */
export async function withSession(environment, args, body, program = SHELL_PATH) {
  const session = await ShellSession.start({ env: environment.env, args, program });
  try {
    await session.waitFor(DOCUMENT_SHOWN, { what: "the PDF shown", timeoutMs: 90_000 });
    return await body(session);
  } finally {
    await session.close();
  }
}

/** A small document in the test's home folder; its path. */
export async function pdfIn(environment) {
  const pdf = join(environment.home, "contrato.pdf");
  writeFileSync(pdf, await makePdf({ text: () => "Contrato" }));
  return pdf;
}
