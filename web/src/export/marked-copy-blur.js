// Blur patches of a marked copy: the part of the page image under a blur box, blurred and encoded as a
// JPEG that is laid over the box. The blur is computed in script, so it never depends on canvas filters,
// which some web views ignore on canvases that are not shown: an unblurred patch would reveal what the
// user meant to hide.
import { blurIntensitySetting } from "../engine/blur/blur-geometry.js";
import { blurredPatch } from "../engine/blur/blur-patch.js";

/** Strength bounds of a patch; the radius in points is the strength, at least 4. */
const STRENGTH = Object.freeze({ min: 4, max: 30, minRadiusPoints: 4 });
/**
 * Page-image pixels per point: at most 2, and no more than the weakest blur box of the page needs to
 * have this many pixels per radius. A blur this wide shows nothing finer, and a page-wide box cost most
 * of a second to render, fill and read at 2 pixels per point.
 */
const MAX_IMAGE_SCALE = 2;
const IMAGE_PIXELS_PER_RADIUS = 8;
/** The page image is read this many radii around the box, so its edges blur like its middle. */
const MARGIN_PER_RADIUS = 3;
/** Smallest patch side, pixels: even a sliver of a box gets a patch. */
const MIN_PATCH_SIDE = 2;
const PATCH_GROUND = "#fff";
/** A faint white veil marks the patch as a blur rather than a soft scan. */
const PATCH_VEIL = "rgba(255,255,255,.06)";
/**
 * Patch pixels per blur radius: a blur this wide shows nothing finer, even where a viewer enlarges the
 * patch without smoothing, and a page-sized patch at the page image's own resolution cost most of a
 * second to fill, draw and encode.
 */
const PATCH_PIXELS_PER_RADIUS = 4;
/** JPEG quality of a patch: no visible loss on content this smooth. */
const PATCH_QUALITY = 0.9;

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
 * A blur record's radius (standard deviation) in points, from its strength.
 * @param {{ blurIntensity?: unknown }} record
 */
function blurRadiusPoints({ blurIntensity }) {
  const strength = Math.min(STRENGTH.max, Math.max(STRENGTH.min, blurIntensitySetting(blurIntensity)));
  return Math.max(STRENGTH.minRadiusPoints, strength);
}

/**
 * Pixels per point of the page image that the blur boxes `records` of one page are cut from (see
 * `IMAGE_PIXELS_PER_RADIUS`); records of other types are not counted, and a page without blur boxes
 * gets 0.
 * @param {readonly { type?: unknown, blurIntensity?: unknown }[]} records
 */
export function blurImageScale(records) {
  const radii = records.filter((record) => record?.type === "blur").map(blurRadiusPoints);
  return Math.min(MAX_IMAGE_SCALE, IMAGE_PIXELS_PER_RADIUS / Math.min(...radii));
}

/**
 * Where a blur box falls on a page image of `imageWidth` × `imageHeight` pixels, and how strongly it
 * blurs.
 * @param {{ start: { x: number, y: number }, end: { x: number, y: number }, blurIntensity?: unknown }} record
 * @param {number} imageWidth
 * @param {number} imageHeight
 * @param {number} [scale] pixels per point of the page image
 * @returns {BlurPatchGeometry}
 */
export function blurPatchGeometry(record, imageWidth, imageHeight, scale = MAX_IMAGE_SCALE) {
  const { start, end } = record;
  const left = Math.min(start.x, end.x);
  const top = Math.min(start.y, end.y);
  const sx = Math.max(0, Math.floor(left * imageWidth));
  const sy = Math.max(0, Math.floor(top * imageHeight));
  const sw = Math.max(MIN_PATCH_SIDE, Math.ceil(Math.abs(end.x - start.x) * imageWidth));
  const sh = Math.max(MIN_PATCH_SIDE, Math.ceil(Math.abs(end.y - start.y) * imageHeight));
  const radius = Math.round(blurRadiusPoints(record) * scale);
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
 * The canvas as a JPEG. A blurred patch holds no sharp edge for the format to smear, and the browser's
 * own encoder makes it in a few milliseconds, where a PNG of a page-wide patch took seconds to encode
 * and as long again for pdf-lib to decode and compress anew.
 * @param {HTMLCanvasElement} canvas
 * @returns {Promise<Uint8Array>}
 */
async function jpegOf(canvas) {
  const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", PATCH_QUALITY));
  if (blob?.type !== "image/jpeg") {
    throw new Error(`JPEG encoding failed for a patch of ${canvas.width} x ${canvas.height} px`);
  }
  return new Uint8Array(await blob.arrayBuffer());
}

/**
 * A blur box held within its page: a box reaching outside (only a damaged or hand-edited draft holds
 * one) is cut at the page's edges, so its patch and its place on the page agree.
 * @template {{ start: { x: number, y: number }, end: { x: number, y: number } }} T
 * @param {T} record
 * @returns {T}
 */
export function clampBlurBox(record) {
  const unit = (value) => Math.min(1, Math.max(0, value));
  const held = (point) => ({ x: unit(point.x), y: unit(point.y) });
  return { ...record, start: held(record.start), end: held(record.end) };
}

/**
 * The JPEG of a blur box's patch, cut from the unblurred page image. The box is held within the page
 * first (see {@link clampBlurBox}).
 * @param {HTMLCanvasElement} pageImage the page on white, as rendered for export
 * @param {{ start: { x: number, y: number }, end: { x: number, y: number }, blurIntensity?: unknown }} record
 * @param {number} imageScale pixels per point of the page image
 * @returns {Promise<Uint8Array>}
 */
export async function blurPatchJpeg(pageImage, record, imageScale) {
  const geometry = blurPatchGeometry(clampBlurBox(record), pageImage.width, pageImage.height, imageScale);
  const { sx, sy, sw, sh, x0, y0, x1, y1, radius } = geometry;
  const scale = Math.min(1, PATCH_PIXELS_PER_RADIUS / radius);
  const patch = newCanvas(
    Math.max(MIN_PATCH_SIDE, Math.ceil(sw * scale)),
    Math.max(MIN_PATCH_SIDE, Math.ceil(sh * scale)),
  );
  // Drawn in main memory: a canvas the browser keeps on a (often emulated) GPU made each fill and
  // read of a page-sized patch cost a large part of a second.
  const ctx = /** @type {CanvasRenderingContext2D} */ (patch.getContext("2d", { willReadFrequently: true }));
  // Drawn in page-image pixels; the writer lays the patch over the box whatever its own size.
  ctx.scale(patch.width / sw, patch.height / sh);
  ctx.imageSmoothingQuality = "high";
  ctx.fillStyle = PATCH_GROUND;
  ctx.fillRect(0, 0, sw, sh);
  if (x1 > x0 && y1 > y0) {
    const width = x1 - x0;
    const height = y1 - y0;
    const blurred = blurredPatch(pageImage, { left: x0, top: y0, width, height }, width, height, radius);
    ctx.drawImage(blurred.canvas, x0 - sx, y0 - sy, blurred.width, blurred.height);
    blurred.canvas.width = blurred.canvas.height = 0;
  }
  ctx.fillStyle = PATCH_VEIL;
  ctx.fillRect(0, 0, sw, sh);
  try {
    return await jpegOf(patch);
  } finally {
    patch.width = patch.height = 0;
  }
}
