// Looks at what a written PDF shows: one page rendered by poppler's pdftoppm, read pixel by pixel.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/**
 * @typedef {Object} PagePixels
 * @property {number} width pixels
 * @property {number} height pixels
 * @property {(u: number, v: number) => [number, number, number]} at the RGB colour at a page-normalised
 *   point (0..1, origin top left)
 */

/**
 * Renders one page of a PDF as shown (its crop box, turned by its /Rotate) at `dpi` (72 gives one
 * pixel per point).
 * @param {Uint8Array} bytes
 * @param {{ page?: number, dpi?: number, hideAnnotations?: boolean }} [options] page from 1;
 *   `hideAnnotations`: the page's content only, without its annotations' appearances
 * @returns {PagePixels}
 */
export function renderPagePixels(bytes, { page = 1, dpi = 72, hideAnnotations = false } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "pdf-pixels-"));
  try {
    const file = join(folder, "page.pdf");
    writeFileSync(file, bytes);
    // The crop box, as readers and the viewer show a page.
    const ppm = execFileSync(
      "pdftoppm",
      [
        "-cropbox",
        ...(hideAnnotations ? ["-hide-annotations"] : []),
        "-f",
        String(page),
        "-l",
        String(page),
        "-r",
        String(dpi),
        file,
      ],
      {
        maxBuffer: 256 * 1024 * 1024,
      },
    );
    // Binary PPM: "P6", width, height, maximum value, each followed by one white-space byte.
    const header = ppm
      .subarray(0, 64)
      .toString("latin1")
      .match(/^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/);
    if (!header) {
      throw new Error("pdftoppm gave no PPM image");
    }
    const width = Number(header[1]);
    const height = Number(header[2]);
    const pixels = ppm.subarray(header[0].length);
    return {
      width,
      height,
      at(u, v) {
        const x = Math.min(width - 1, Math.max(0, Math.floor(u * width)));
        const y = Math.min(height - 1, Math.max(0, Math.floor(v * height)));
        const offset = (y * width + x) * 3;
        return [pixels[offset], pixels[offset + 1], pixels[offset + 2]];
      },
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
