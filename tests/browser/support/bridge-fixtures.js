// What the unsaved-changes, print and desktop bridge page tests share: their documents, a mark, and time.
import { labelledPdf, madeBeforeTests } from "./app-harness.js";

/** @typedef {import("./app-harness.js").AppPage} AppPage */

/** Time one page test may take; generous because the machine may be busy with other builds. */
export const TEST_TIMEOUT = { timeout: 600_000 };

/** Four distinct documents, each its own identity, named by their label. */
export async function fixturePdfs() {
  const pdfs = {};
  for (const label of ["alpha", "beta", "gamma", "delta"]) {
    pdfs[label] = await labelledPdf(label);
  }
  return pdfs;
}

/** The {@link fixturePdfs}, made once before the first test of the suite (or file) this is called in. */
export const fixturePdfsBeforeTests = () => madeBeforeTests(fixturePdfs);

/** A point on the line that {@link drawLine} draws, in page fractions. */
export const ON_THE_LINE = { x: 0.4, y: 0.35 };

/**
 * Draws one straight line across page 1 through {@link ON_THE_LINE}.
 * @param {AppPage} app
 */
export async function drawLine(app) {
  await app.page.evaluate(() => BriselApp.selectTool("line"));
  await app.drag({ x: 0.25, y: ON_THE_LINE.y }, { x: 0.55, y: ON_THE_LINE.y });
}
