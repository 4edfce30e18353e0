// Drafts in the desktop program are on disk before the page says they are saved: a kill of the whole
// program loses at most the stroke in progress. The other draft tests: program-drafts.test.js.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import {
  DOCUMENT_SHOWN,
  drawStroke,
  MARK_COUNT,
  MARKS,
  marksOnDiskReach,
  pagePointer,
  pdfIn,
  withSession,
} from "./support/drafts.js";
import { delay, privateEnvironment, ShellSession } from "./support/shell.js";

const TEST_TIMEOUT_MS = 600_000;

/** Pen strokes drawn before the one whose kill is timed; each is awaited on disk. */
const STROKES_BEFORE = 19;
/** Pause between two strokes, about a quick user's. */
const STROKE_PAUSE_MS = 60;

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

describe("drafts in the desktop program when it is killed", { timeout: TEST_TIMEOUT_MS }, () => {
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
          await marksOnDiskReach(environment, [STROKES_BEFORE], "the strokes on disk");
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
});
