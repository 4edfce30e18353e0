// What the desktop draft tests share: a document in the test's home, a session that waits for it to
// show, the marks the page holds, and (from the pointer support) pen strokes drawn with the real pointer.
import { writeFileSync } from "node:fs";
import { join } from "node:path";

import { makePdf } from "../../support/pdf-fixtures.js";
import { SHELL_PATH, ShellSession } from "./shell.js";

export { drawStroke, pagePointer } from "./pointer.js";

export const DOCUMENT_SHOWN =
  "return document.querySelector('.pdf-page.is-rendered') !== null && document.getElementById('loadingOverlay').hidden;";
export const MARKS = "Object.values(BriselBlurExtension.annotations.getAll()).flat().length";
export const MARK_COUNT = `return ${MARKS};`;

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
