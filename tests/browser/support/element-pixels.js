// The pixels of an element as the page shows it, for checks of what is drawn rather than styled.

/**
 * An element's screenshot decoded by the page, as RGBA bytes row by row.
 * @param {import("playwright-core").Page} page
 * @param {import("playwright-core").Locator} element
 * @returns {Promise<{ width: number, height: number, data: number[] }>}
 */
export async function elementPixels(page, element) {
  const png = await element.screenshot();
  return page.evaluate(async (base64) => {
    const image = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext("2d");
    context.drawImage(image, 0, 0);
    const { data } = context.getImageData(0, 0, image.width, image.height);
    return { width: image.width, height: image.height, data: [...data] };
  }, png.toString("base64"));
}
