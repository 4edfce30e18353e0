// Timed opens through the application's own file chooser, as a user picks files.

/**
 * Picks files through the page's own file input and waits until every open has finished and a page
 * matching `pageSelector` is rendered. Returns the milliseconds from the input's change event.
 * @param {import("playwright-core").Page} page
 * @param {string | string[]} paths
 * @param {{ pageSelector?: string }} [options] the page to wait for (default: any page of the document)
 * @returns {Promise<number>}
 */
export async function openThroughChooser(page, paths, { pageSelector = ".pdf-page" } = {}) {
  await page.evaluate((renderedPage) => {
    globalThis.benchOpen = new Promise((resolve) => {
      document.getElementById("fileInput").addEventListener(
        "change",
        () => {
          const start = performance.now();
          const settled = () => {
            const overlay = document.getElementById("loadingOverlay");
            if (overlay.hidden && document.querySelector(renderedPage)) {
              resolve(performance.now() - start);
            } else {
              requestAnimationFrame(settled);
            }
          };
          requestAnimationFrame(settled);
        },
        { once: true },
      );
    });
  }, `${pageSelector}.is-rendered`);
  const chooser = page.waitForEvent("filechooser");
  await page.click("#openButton");
  await (await chooser).setFiles(paths);
  return page.evaluate(() => globalThis.benchOpen);
}
