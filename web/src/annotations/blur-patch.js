// Cuts a region out of a canvas and blurs it in script, into a canvas of its own. The result needs no
// canvas filter and no attached canvas, so it is the same in every browser view.

import { blurPixels } from "./blur-pixels.js";

/** @typedef {import("./blur-geometry.js").SourceRegion} SourceRegion */

/**
 * The region of `source` scaled to `width` × `height` pixels and blurred with `radius` pixels at that
 * size. Reading at a reduced size (CSS pixels rather than device pixels) keeps the cost low; the blur
 * hides the lost detail.
 * @param {CanvasImageSource} source
 * @param {SourceRegion} region source pixels
 * @param {number} width pixels of the patch
 * @param {number} height pixels of the patch
 * @param {number} radius standard deviation of the blur, patch pixels
 * @returns {HTMLCanvasElement}
 */
export function blurredPatch(source, region, width, height, radius) {
  const patch = document.createElement("canvas");
  patch.width = Math.max(1, Math.round(width));
  patch.height = Math.max(1, Math.round(height));
  const ctx = /** @type {CanvasRenderingContext2D} */ (patch.getContext("2d", { willReadFrequently: true }));
  ctx.drawImage(source, region.left, region.top, region.width, region.height, 0, 0, patch.width, patch.height);
  const image = ctx.getImageData(0, 0, patch.width, patch.height);
  image.data.set(blurPixels(image.data, patch.width, patch.height, radius));
  ctx.putImageData(image, 0, 0);
  return patch;
}
