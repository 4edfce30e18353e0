// Reads what the X display shows, pixel by pixel: a window's compositing (how its layers blend) shows only
// there, not in anything the page can read back. `xwd` (x11-apps) dumps the whole screen.
import { execFileSync } from "node:child_process";

/** A screen dump ends by itself within this; a stuck display is killed. */
const DUMP_TIMEOUT_MS = 15_000;

/**
 * @typedef {Object} Screen
 * @property {number} width
 * @property {number} height
 * @property {(x: number, y: number) => [number, number, number]} at RGB of a screen pixel
 */

/**
 * Dumps the screen of the current display (X window dump format: a header of big-endian 32-bit fields,
 * the window name, the colour map, then the rows of pixels).
 * @returns {Screen}
 */
export function readScreen() {
  const dump = execFileSync("xwd", ["-root", "-silent"], {
    maxBuffer: 256 * 1024 * 1024,
    timeout: DUMP_TIMEOUT_MS,
    killSignal: "SIGKILL",
  });
  const field = (index) => dump.readUInt32BE(index * 4);
  const [headerSize, width, height, byteOrder] = [field(0), field(4), field(5), field(7)];
  const [bitsPerPixel, bytesPerLine, colourCount] = [field(11), field(12), field(19)];
  if (bitsPerPixel !== 24 && bitsPerPixel !== 32) {
    throw new Error(`screen of ${bitsPerPixel} bits per pixel: run the display at depth 24`);
  }
  const start = headerSize + colourCount * 12;
  const bytes = bitsPerPixel / 8;
  return {
    width,
    height,
    at(x, y) {
      const offset = start + y * bytesPerLine + x * bytes;
      const pixel = dump.subarray(offset, offset + bytes);
      // Least significant byte first: blue, green, red (and padding); else the other way round.
      return byteOrder === 0 ? [pixel[2], pixel[1], pixel[0]] : [pixel[bytes - 3], pixel[bytes - 2], pixel[bytes - 1]];
    },
  };
}

/**
 * The top-left screen pixel of the first run of `colour` (within a small tolerance) found row by row.
 * @param {Screen} screen
 * @param {[number, number, number]} colour
 * @returns {{ x: number, y: number } | null}
 */
export function findColour(screen, [red, green, blue]) {
  for (let y = 0; y < screen.height; y++) {
    for (let x = 0; x < screen.width; x++) {
      const [r, g, b] = screen.at(x, y);
      if (Math.abs(r - red) + Math.abs(g - green) + Math.abs(b - blue) < 12) {
        return { x, y };
      }
    }
  }
  return null;
}
