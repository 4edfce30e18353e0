// The blur computed in script, at the sizes a blur box reads from the page (its box plus 2.5 radii on
// every side, in CSS pixels). A box is blurred once per zoom and page render and its patch kept for
// the redraws after it (pointer moves, commits), so this is the one-off cost of showing a box, set
// against one animation frame. Shown for the screen's way (the canvas reads the region shrunk, then
// the blur runs at the reduced radius: only that blur is timed here) and for a blur at full size.
//
//   node bench/blur-pixels.js
import { performance } from "node:perf_hooks";

import { blurPixels, shrinkFactorFor } from "../web/src/engine/blur/blur-pixels.js";

/** One animation frame at 60 Hz. */
const FRAME_MS = 16;
const RUNS = 20;

const CASES = [
  { name: "a line of text, 300 x 24 px, radius 14", width: 300 + 70, height: 24 + 70, radius: 14 },
  { name: "a paragraph, 300 x 200 px, radius 14", width: 300 + 70, height: 200 + 70, radius: 14 },
  { name: "a whole A4 page at zoom 1.2, radius 14", width: 714, height: 1010, radius: 14 },
  { name: "a whole A4 page at zoom 1.2, radius 30", width: 714, height: 1010, radius: 30 },
  { name: "a whole A4 page at zoom 3.5, radius 30", width: 2084, height: 2947, radius: 30 },
];

for (const { name, width, height, radius } of CASES) {
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < pixels.length; i++) {
    pixels[i] = (i * 2654435761) >>> 24;
  }
  const factor = shrinkFactorFor(radius);
  const smallWidth = Math.ceil(width / factor);
  const smallHeight = Math.ceil(height / factor);
  const small = pixels.subarray(0, smallWidth * smallHeight * 4);
  const onScreen = () => blurPixels(small, smallWidth, smallHeight, radius / factor);
  const fullSize = () => blurPixels(pixels, width, height, radius);
  const figures = [
    ["screen", onScreen],
    ["full size", fullSize],
  ].map(([label, run]) => {
    run();
    const started = performance.now();
    for (let i = 0; i < RUNS; i++) {
      run();
    }
    const ms = (performance.now() - started) / RUNS;
    return `${label} ${ms.toFixed(1)} ms (${((100 * ms) / FRAME_MS).toFixed(0)} % of a ${FRAME_MS} ms frame)`;
  });
  console.log(`${name}: ${figures.join("; ")}`);
}
