// Real pointer input to the program's window: xdotool moves and presses the X pointer, so the page gets
// the events a person's mouse makes.
import { runTool, searchWindows } from "./shell.js";

/** The program's window title, as xdotool searches it. */
export const WINDOW_TITLE = "^Brisel PDF - Quenfor$";

/**
 * Where the page's client area lies on the screen, as [x, y] to add to client pixels: the pointer is moved
 * onto the window once and the page reports where it saw it.
 * @param {import("./shell.js").ShellSession} session
 * @returns {Promise<[number, number]>}
 */
export async function screenOffset(session) {
  const [window] = searchWindows("--name", WINDOW_TITLE);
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
  return [probe[0] + 1 - client[0], probe[1] + 1 - client[1]];
}

/**
 * The screen point of page 1's mark canvas at (x, y), fractions of the part of the canvas in view.
 * @param {import("./shell.js").ShellSession} session
 * @returns {Promise<(x: number, y: number) => [number, number]>}
 */
export async function pagePointer(session) {
  const offset = await screenOffset(session);
  const box =
    await session.evaluate(`const box = document.querySelector('.pdf-page[data-page-number="1"] .annotation-canvas').getBoundingClientRect();
    return [box.left, box.top, box.width, Math.min(box.height, innerHeight - box.top)];`);
  return (x, y) => [Math.round(offset[0] + box[0] + box[2] * x), Math.round(offset[1] + box[1] + box[3] * y)];
}

/** The fractions of the page's width that a stroke of {@link drawStroke} passes through. */
export const STROKE_XS = [0.2, 0.3, 0.4, 0.5];

/**
 * One pen stroke as a person draws it across row `row` of the page: press, a few moves, release.
 * @param {(x: number, y: number) => [number, number]} at from {@link pagePointer}
 * @param {number} row
 */
export function drawStroke(at, row) {
  const points = STROKE_XS.map((x) => at(x, row));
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
