// The program's window as the display shows it: finding it, and asking it to close as a window manager does.
import assert from "node:assert/strict";
import { join } from "node:path";

import { WINDOW_TITLE } from "./pointer.js";
import { runTool, searchWindows } from "./shell.js";

const REQUEST_CLOSE = join(import.meta.dirname, "request-close.py");

/** The ids of the program's windows; none when it shows none. */
export function programWindows() {
  return searchWindows("--name", WINDOW_TITLE);
}

/** Sends the window manager's close request to the program's window. */
export function requestClose() {
  const [window] = programWindows();
  assert.ok(window, "the program's window exists");
  runTool("python3", [REQUEST_CLOSE, window]);
}
