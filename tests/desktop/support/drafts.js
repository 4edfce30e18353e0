// What the desktop draft tests share: a document in the test's home, a session that waits for it to
// show, the marks the page holds, and pen strokes drawn with the real pointer through xdotool.
import { writeFileSync } from "node:fs";
import { join } from "node:path";

import { makePdf } from "../../support/pdf-fixtures.js";
import { runTool, SHELL_PATH, ShellSession } from "./shell.js";

const TITLE = "^Brisel PDF - Quenfor$";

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

/**
 * The screen point of page 1's mark canvas at (x, y), fractions of the part of the canvas in view: the
 * pointer is moved onto the page once to learn where the page's client area lies on the screen.
 */
export async function pagePointer(session) {
  const [window] = runTool("xdotool", ["search", "--name", TITLE]).trim().split("\n");
  const geometry = runTool("xdotool", ["getwindowgeometry", "--shell", window]);
  const origin = Object.fromEntries(
    geometry
      .trim()
      .split("\n")
      .map((line) => line.split("=")),
  );
  await session.evaluate(`globalThis.lastPointer = null;
    addEventListener("pointermove", (event) => (globalThis.lastPointer = [event.clientX, event.clientY]));
    return true;`);
  const probe = [Number(origin.X) + 200, Number(origin.Y) + 200];
  runTool("xdotool", ["mousemove", String(probe[0]), String(probe[1])]);
  runTool("xdotool", ["mousemove", String(probe[0] + 1), String(probe[1] + 1)]);
  const client = await session.waitFor("return globalThis.lastPointer;", { what: "the pointer in the page" });
  const box =
    await session.evaluate(`const box = document.querySelector('.pdf-page[data-page-number="1"] .annotation-canvas').getBoundingClientRect();
    return [box.left, box.top, box.width, Math.min(box.height, innerHeight - box.top)];`);
  const offset = [probe[0] + 1 - client[0], probe[1] + 1 - client[1]];
  return (x, y) => [Math.round(offset[0] + box[0] + box[2] * x), Math.round(offset[1] + box[1] + box[3] * y)];
}

/** One pen stroke as a person draws it: press, a few moves, release. */
export function drawStroke(at, row) {
  const points = [0.2, 0.3, 0.4, 0.5].map((x) => at(x, row));
  const [first, ...rest] = points;
  runTool("xdotool", [
    "mousemove",
    ...first.map(String),
    "mousedown",
    "1",
    ...rest.flatMap((point) => ["sleep", "0.01", "mousemove", ...point.map(String)]),
    "mouseup",
    "1",
  ]);
}
