// Cuts a region out of a canvas and blurs it in script, into a canvas of its own. The result needs no
// canvas filter and no attached canvas, so it is the same in every browser view.

import { blurPixels, shrinkFactorFor, shrinkPixels } from "./blur-pixels.js";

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
  const readWidth = Math.max(1, Math.round(width));
  const readHeight = Math.max(1, Math.round(height));
  const canvas = document.createElement("canvas");
  canvas.width = readWidth;
  canvas.height = readHeight;
  const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext("2d", { willReadFrequently: true }));
  ctx.drawImage(source, region.left, region.top, region.width, region.height, 0, 0, readWidth, readHeight);
  const factor = shrinkFactorFor(radius);
  const small = shrinkPixels(ctx.getImageData(0, 0, readWidth, readHeight).data, readWidth, readHeight, factor);
  canvas.width = small.width;
  canvas.height = small.height;
  const blurred = blurPixels(small.data, small.width, small.height, radius / factor);
  ctx.putImageData(new ImageData(blurred, small.width, small.height), 0, 0);
  // The last row and column stand for blocks cut short by the region's edge; drawn full size, they
  // overrun it by less than one block, under a blur many times wider.
  return { canvas, width: (small.width * factor * width) / readWidth, height: (small.height * factor * height) / readHeight };
}
