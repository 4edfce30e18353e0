import { test } from "node:test";
import assert from "node:assert/strict";

import { blurPixels, gaussianBoxWidths, shrinkFactorFor } from "../../../../web/src/engine/blur/blur-pixels.js";

/** An opaque RGBA image whose grey level is `level(x, y)`. */
function image(width, height, level) {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      data[i] = data[i + 1] = data[i + 2] = level(x, y);
      data[i + 3] = 255;
    }
  }
  return data;
}

/** Standard normal distribution function (Abramowitz–Stegun 7.1.26 for erf). */
function normalCdf(z) {
  const t = 1 / (1 + (0.3275911 * Math.abs(z)) / Math.SQRT2);
  const poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  const erf = 1 - poly * Math.exp(-(z * z) / 2);
  return z >= 0 ? (1 + erf) / 2 : (1 - erf) / 2;
}

test("the boxes have the variance of the Gaussian they stand for", () => {
  for (const sigma of [0.5, 1, 3, 4.2, 14, 30]) {
    const widths = gaussianBoxWidths(sigma);
    assert.equal(widths.length, 3);
    assert.ok(
      widths.every((w) => w >= 1 && w % 2 === 1),
      `odd widths for ${sigma}: ${widths}`,
    );
    const variance = widths.reduce((sum, w) => sum + (w * w - 1) / 12, 0);
    assert.ok(
      Math.abs(Math.sqrt(variance) - sigma) < 0.6,
      `sigma ${sigma}: boxes ${widths} give ${Math.sqrt(variance)}`,
    );
  }
  assert.deepEqual(gaussianBoxWidths(0), [1, 1, 1]);
  assert.deepEqual(gaussianBoxWidths(Number.NaN), [1, 1, 1]);
});

test("a sharp edge blurs like a Gaussian of the given radius", () => {
  // Black left half, white right half: across the edge a Gaussian blur follows the normal distribution.
  const width = 200;
  const height = 6;
  const edge = 100;
  for (const radius of [3, 14, 30]) {
    const blurred = blurPixels(
      image(width, height, (x) => (x < edge ? 0 : 255)),
      width,
      height,
      radius,
    );
    for (const offset of [-2 * radius, -radius, 0, radius, 2 * radius]) {
      const x = Math.round(edge + offset);
      const expected = 255 * normalCdf((x + 0.5 - edge) / radius);
      const actual = blurred[(3 * width + x) * 4];
      assert.ok(Math.abs(actual - expected) < 14, `radius ${radius}, x ${x}: ${actual} against ${expected.toFixed(1)}`);
    }
  }
});

test("blurring keeps flat areas and opaque edges, and leaves its input alone", () => {
  const width = 40;
  const height = 30;
  const flat = image(width, height, () => 200);
  const before = new Uint8ClampedArray(flat);
  const blurred = blurPixels(flat, width, height, 14);
  assert.deepEqual(flat, before, "input unchanged");
  // Beyond the edges the image is mirrored: nothing fades to transparent or dark at the borders.
  assert.deepEqual(blurred, before, "a flat opaque image stays the same everywhere, borders included");

  // Fine stripes that end in a white column at the border stay mid grey up to it: the border column
  // is not spread over the whole blur width.
  const stripes = blurPixels(
    image(60, 1, (x) => (x % 2 === 0 ? 255 : 0)),
    60,
    1,
    5,
  );
  for (const x of [0, 1, 2, 57, 58, 59]) {
    assert.ok(Math.abs(stripes[x * 4] - 127.5) < 20, `column ${x}: ${stripes[x * 4]}`);
    assert.equal(stripes[x * 4 + 3], 255);
  }

  const dot = image(width, height, (x, y) => (x === 20 && y === 15 ? 255 : 0));
  const spread = blurPixels(dot, width, height, 3);
  const centre = spread[(15 * width + 20) * 4];
  const beside = spread[(15 * width + 23) * 4];
  assert.ok(centre > 0 && centre < 255 && beside > 0 && beside < centre, `a point spreads: ${centre}, ${beside}`);

  assert.deepEqual(blurPixels(dot, width, height, 0), dot, "no radius: an equal copy");
  assert.deepEqual(blurPixels(new Uint8ClampedArray(0), 0, 0, 5), new Uint8ClampedArray(0), "empty image");
});

/**
 * RGBA pixels shrunk by a whole factor into block means, as the canvas averages a region drawn at the
 * shrunk size.
 */
function blockMeans(data, width, height, factor) {
  const smallWidth = Math.ceil(width / factor);
  const smallHeight = Math.ceil(height / factor);
  const sums = new Float64Array(smallWidth * smallHeight * 4);
  const counts = new Uint32Array(smallWidth * smallHeight);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const cell = Math.floor(y / factor) * smallWidth + Math.floor(x / factor);
      for (let channel = 0; channel < 4; channel++) {
        sums[cell * 4 + channel] += data[(y * width + x) * 4 + channel];
      }
      counts[cell]++;
    }
  }
  return {
    data: Uint8ClampedArray.from(sums, (sum, i) => sum / counts[i >> 2]),
    width: smallWidth,
    height: smallHeight,
  };
}

test("the shrink factor leaves the blur a few pixels of the shrunk image", async (t) => {
  const cases = [
    [2, 1],
    [3, 1],
    [5.9, 1],
    [6, 2],
    [14, 4],
    [30, 10],
  ];
  for (const [radius, factor] of cases) {
    await t.test(`radius ${radius}`, () => {
      assert.equal(shrinkFactorFor(radius), factor);
    });
  }
});

test("a blur run on the shrunk image still follows the Gaussian of the full radius", () => {
  const width = 240;
  const height = 4;
  const edge = 120;
  for (const radius of [14, 30]) {
    const factor = shrinkFactorFor(radius);
    const small = blockMeans(
      image(width, height, (x) => (x < edge ? 0 : 255)),
      width,
      height,
      factor,
    );
    const blurred = blurPixels(small.data, small.width, small.height, radius / factor);
    for (let i = 0; i < small.width; i++) {
      // Small pixel i stands for the block whose centre is at (i + 0.5) × factor.
      const expected = 255 * normalCdf(((i + 0.5) * factor - edge) / radius);
      const actual = blurred[i * 4];
      assert.ok(
        Math.abs(actual - expected) < 16,
        `radius ${radius}, block ${i}: ${actual} against ${expected.toFixed(1)}`,
      );
    }
  }
});
