// The program's window as the display shows it: finding it, and asking it to close as a window manager does.
import assert from "node:assert/strict";
import { join } from "node:path";

import { WINDOW_TITLE } from "./pointer.js";
import { runTool } from "./shell.js";

const REQUEST_CLOSE = join(import.meta.dirname, "request-close.py");

/** The ids of the program's windows; none when it shows none. */
export function programWindows() {
  try {
    return runTool("xdotool", ["search", "--name", WINDOW_TITLE]).trim().split("\n");
  } catch {
    // xdotool ends with status 1 when nothing matches.
    return [];
  }
}

/** Sends the window manager's close request to the program's window. */
export function requestClose() {
  const [window] = programWindows();
  assert.ok(window, "the program's window exists");
  runTool("python3", [REQUEST_CLOSE, window]);
}
