// Cuts a region out of a canvas and blurs it in script, into a canvas of its own. The result needs no
// canvas filter and no attached canvas, so it is the same in every browser view.

import { blurPixels, shrinkFactorFor } from "./blur-pixels.js";

/** @typedef {import("./blur-geometry.js").SourceRegion} SourceRegion */

/**
 * @typedef {Object} BlurredPatch
 * @property {HTMLCanvasElement} canvas the blurred image, at a reduced size
 * @property {number} width the size to draw it at, in the units of the requested size
 * @property {number} height
 */

/**
 * The region of `source` read at `width` × `height` pixels and blurred with `radius` of those pixels.
 * The blur runs on a shrunk copy, as small as the radius allows, and the caller draws it back at the
 * size given here: a strong blur hides the detail lost on the way and costs a fraction of the time.
 * @param {CanvasImageSource} source
 * @param {SourceRegion} region source pixels
 * @param {number} width pixels the region is read at
 * @param {number} height
 * @param {number} radius standard deviation of the blur, pixels at the read size
 * @returns {BlurredPatch}
 */
export function blurredPatch(source, region, width, height, radius) {
  const factor = shrinkFactorFor(radius);
  const smallWidth = Math.max(1, Math.ceil(width / factor));
  const smallHeight = Math.max(1, Math.ceil(height / factor));
  const canvas = document.createElement("canvas");
  canvas.width = smallWidth;
  canvas.height = smallHeight;
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext("2d", { willReadFrequently: true }));
  // Read straight at the shrunk size, averaged by the canvas: a copy of a page-sized region at full
  // size, and reading it back, cost far more than the blur.
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.drawImage(source, region.left, region.top, region.width, region.height, 0, 0, smallWidth, smallHeight);
  const pixels = ctx.getImageData(0, 0, smallWidth, smallHeight).data;
  const blurred = blurPixels(pixels, smallWidth, smallHeight, (radius * smallWidth) / width);
  ctx.putImageData(new ImageData(blurred, smallWidth, smallHeight), 0, 0);
  return { canvas, width, height };
}
