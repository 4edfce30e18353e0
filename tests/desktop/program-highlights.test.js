// Highlights in the real program's window, as the screen shows them: the highlight canvas multiplies into
// the page, so black under every highlight kind stays black and white takes the colour of the marked
// copy. Checked with the program drawing on the processor and through OpenGL alike.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";

import {
  BLACK_LIMIT,
  COLOUR_TOLERANCE,
  HIGHLIGHT_MARKS,
  makeHalfBlackPdf,
  multipliedOnWhite,
  OVER_BLACK_X,
  OVER_WHITE_X,
} from "../support/highlight-blend.js";
import { findColour, readScreen } from "./support/screen.js";
import { delay, privateEnvironment, ShellSession } from "./support/shell.js";

const TEST_TIMEOUT_MS = 180_000;
/** A colour nothing else on the screen has, marking the view's top-left corner. */
const MARKER = [255, 0, 255];
/** Time the screen gets to show what the page drew (drawing through OpenGL in software is slow). */
const SHOW_TIMEOUT_MS = 20_000;

/** WebKit's switch between drawing on the processor ("1") and through OpenGL ("0"). */
const DRAWING_PATHS = [
  { name: "on the processor", value: "1" },
  { name: "through OpenGL", value: "0" },
];

/**
 * Marks, in page-normalised points, lays them on the first page and returns the page's box in the view
 * with the view's corner marked on screen.
 */
const SHOW_MARKS = `
  const [records] = args;
  BriselHighlightExtension.annotations.setDocument({ 1: records });
  const marker = document.createElement("div");
  marker.style.cssText = "position:fixed;left:0;top:0;width:8px;height:8px;z-index:2147483647;background:#ff00ff";
  document.body.append(marker);
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  const box = document.querySelector('.pdf-page[data-page-number="1"] .page-shell').getBoundingClientRect();
  return { left: box.left, top: box.top, width: box.width, height: box.height, viewBottom: document.getElementById("viewerArea").getBoundingClientRect().bottom };`;

/**
 * Waits until the screen shows the view's corner marker and `shown` finds what it looks for in that
 * screen, rather than for a fixed time: on a busy machine the layers under the marker may reach the
 * screen frames later. Gives the last screen read when the wait runs out, for the checks to tell.
 * @param {(screen: ReturnType<typeof readScreen>, corner: { x: number, y: number }) => boolean} shown
 */
async function screenWithMarker(shown) {
  const deadline = Date.now() + SHOW_TIMEOUT_MS;
  for (;;) {
    const screen = readScreen();
    const corner = findColour(screen, MARKER);
    const late = Date.now() > deadline;
    if (corner && (late || shown(screen, corner))) {
      return { screen, corner };
    }
    if (late) {
      throw new Error("the program's view never showed on screen");
    }
    await delay(250);
  }
}

describe("highlights in the program's window", { timeout: TEST_TIMEOUT_MS }, () => {
  for (const path of DRAWING_PATHS) {
    it(`multiply into the page when drawing ${path.name}`, async () => {
      const environment = privateEnvironment();
      let session;
      try {
        const pdf = join(environment.home, "half-black.pdf");
        writeFileSync(pdf, await makeHalfBlackPdf());
        session = await ShellSession.start({
          env: { ...environment.env, WEBKIT_SKIA_ENABLE_CPU_RENDERING: path.value },
          args: [pdf],
        });
        await session.waitFor(
          `return document.querySelector('.pdf-page[data-page-number="1"].is-rendered') !== null;`,
          {
            what: "the first page",
            timeoutMs: 90_000,
          },
        );
        const page = await session.evaluate(SHOW_MARKS, [HIGHLIGHT_MARKS.map(({ record }) => record)]);
        /** The screen's colour at a point of the page, in page fractions. */
        const pixelAt = (screen, corner, x, y) =>
          screen.at(
            Math.round(corner.x + page.left + page.width * x),
            Math.round(corner.y + page.top + page.height * y),
          );
        // Every highlight has reached the screen once the white under it is white no more.
        const { screen, corner } = await screenWithMarker((screen, corner) =>
          HIGHLIGHT_MARKS.every(({ y }) => pixelAt(screen, corner, OVER_WHITE_X, y).some((channel) => channel < 250)),
        );
        const at = (x, y) => {
          assert.ok(page.top + page.height * y < page.viewBottom, "the sample point is inside the document area");
          return pixelAt(screen, corner, x, y);
        };
        const onWhite = multipliedOnWhite();
        for (const { record, y } of HIGHLIGHT_MARKS) {
          const overBlack = at(OVER_BLACK_X, y);
          assert.ok(
            overBlack.every((channel) => channel < BLACK_LIMIT),
            `${record.type}: black under it shows as ${overBlack}`,
          );
          const overWhite = at(OVER_WHITE_X, y);
          assert.ok(
            overWhite.every((channel, index) => Math.abs(channel - onWhite[index]) <= COLOUR_TOLERANCE),
            `${record.type}: white under it shows as ${overWhite}, the copy as ${onWhite}`,
          );
        }
      } finally {
        await session?.close();
        environment.dispose();
      }
    });
  }
});
