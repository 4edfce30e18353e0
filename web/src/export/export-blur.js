// Blur patches of a marked copy: the part of the page image under a blur box, blurred and encoded as a
// PNG that is laid over the box. The blur is computed in script, so it never depends on canvas filters,
// which some web views ignore on canvases that are not shown: an unblurred patch would reveal what the
// user meant to hide.
import { blurIntensitySetting } from "../annotations/blur-geometry.js";
import { blurPixels } from "../annotations/blur-pixels.js";

/** Strength bounds of a patch; the radius in page-image pixels is twice the strength, at least 8. */
const MIN_STRENGTH = 4;
const MAX_STRENGTH = 30;
const RADIUS_PER_STRENGTH = 2;
const MIN_RADIUS = 8;
/** The page image is read this many radii around the box, so its edges blur like its middle. */
const MARGIN_PER_RADIUS = 3;
/** Smallest patch side, pixels: even a sliver of a box gets a patch. */
const MIN_PATCH_SIDE = 2;
const PATCH_GROUND = "#fff";
/** A faint white veil marks the patch as a blur rather than a soft scan. */
const PATCH_VEIL = "rgba(255,255,255,.06)";

/**
 * @typedef {Object} BlurPatchGeometry
 * @property {number} sx patch's left edge, page-image pixels
 * @property {number} sy patch's top edge
 * @property {number} sw patch width, at least 2
 * @property {number} sh patch height, at least 2
 * @property {number} radius blur radius (standard deviation), pixels
 * @property {number} x0 source region read around the patch, cut at the image's edges
 * @property {number} y0
 * @property {number} x1
 * @property {number} y1
 */

/**
 * Where a blur box falls on a page image of `imageWidth` × `imageHeight` pixels, and how strongly it
 * blurs.
 * @param {{ start: { x: number, y: number }, end: { x: number, y: number }, blurIntensity?: unknown }} record
 * @param {number} imageWidth
 * @param {number} imageHeight
 * @returns {BlurPatchGeometry}
 */
export function blurPatchGeometry({ start, end, blurIntensity }, imageWidth, imageHeight) {
  const left = Math.min(start.x, end.x);
  const top = Math.min(start.y, end.y);
  const sx = Math.max(0, Math.floor(left * imageWidth));
  const sy = Math.max(0, Math.floor(top * imageHeight));
  const sw = Math.max(MIN_PATCH_SIDE, Math.ceil(Math.abs(end.x - start.x) * imageWidth));
  const sh = Math.max(MIN_PATCH_SIDE, Math.ceil(Math.abs(end.y - start.y) * imageHeight));
  const strength = Math.min(MAX_STRENGTH, Math.max(MIN_STRENGTH, blurIntensitySetting(blurIntensity)));
  const radius = Math.max(MIN_RADIUS, Math.round(RADIUS_PER_STRENGTH * strength));
  const margin = MARGIN_PER_RADIUS * radius;
  return {
    sx,
    sy,
    sw,
    sh,
    radius,
    x0: Math.max(0, sx - margin),
    y0: Math.max(0, sy - margin),
    x1: Math.min(imageWidth, sx + sw + margin),
    y1: Math.min(imageHeight, sy + sh + margin),
  };
}

/**
 * @param {number} width
 * @param {number} height
 */
function newCanvas(width, height) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/**
 * The blurred source region of a patch, as a canvas of its own.
 * @param {HTMLCanvasElement} pageImage
 * @param {BlurPatchGeometry} geometry
 */
function blurredRegion(pageImage, { x0, y0, x1, y1, radius }) {
  const width = x1 - x0;
  const height = y1 - y0;
  const region = newCanvas(width, height);
  const ctx = /** @type {CanvasRenderingContext2D} */ (region.getContext("2d", { willReadFrequently: true }));
  ctx.drawImage(pageImage, x0, y0, width, height, 0, 0, width, height);
  const pixels = ctx.getImageData(0, 0, width, height);
  pixels.data.set(blurPixels(pixels.data, width, height, radius));
  ctx.putImageData(pixels, 0, 0);
  return region;
}

/**
 * The PNG of a blur box's patch, cut from the unblurred page image.
 * @param {HTMLCanvasElement} pageImage the page on white, as rendered for export
 * @param {{ start: { x: number, y: number }, end: { x: number, y: number }, blurIntensity?: unknown }} record
 * @returns {Promise<Uint8Array>}
 */
export async function blurPatchPng(pageImage, record) {
  const geometry = blurPatchGeometry(record, pageImage.width, pageImage.height);
  const { sx, sy, sw, sh, x0, y0, x1, y1 } = geometry;
  const patch = newCanvas(sw, sh);
  const ctx = /** @type {CanvasRenderingContext2D} */ (patch.getContext("2d"));
  ctx.fillStyle = PATCH_GROUND;
  ctx.fillRect(0, 0, sw, sh);
  // A box lying wholly off the page image has nothing to blur: the patch stays white.
  if (x1 > x0 && y1 > y0) {
    const region = blurredRegion(pageImage, geometry);
    ctx.drawImage(region, x0 - sx, y0 - sy);
    region.width = region.height = 0;
  }
  ctx.fillStyle = PATCH_VEIL;
  ctx.fillRect(0, 0, sw, sh);
  const blob = await new Promise((resolve, reject) =>
    patch.toBlob((result) => (result ? resolve(result) : reject(new Error("PNG encoding failed"))), "image/png")
  );
  patch.width = patch.height = 0;
  return new Uint8Array(await blob.arrayBuffer());
}
