// What the busy overlay costs while it shows over an open document, in a software-composited browser
// (no GPU, as on many office machines): CPU seconds of the browser's processes (the compositor works
// in the GPU process even without a GPU), over a short wait (a tab switch) and a long one, for the
// overlay as the styles give it, with its backdrop blur or its turning removed, and covering the document
// as while a marked or print copy is written.
// Needs the built front-end (`npm run build`; BRISEL_DIST selects another build folder).
//
//   node bench/overlay-cost.js
import { randomUUID } from "node:crypto";

import { LASTING_WAIT_MS } from "../web/src/chrome/window-outputs.js";
import { labelledPdf, pdfFile } from "../tests/browser/support/app-harness.js";
import { launchBrowser } from "../tests/browser/support/browser.js";
import { browserProcesses } from "./support/browser-processes.js";
import { startStaticServer } from "../tests/browser/support/server.js";

const WINDOW = { width: 1200, height: 900 };
const WAITS_MS = [450, 4000];
/** Each overlay measured: extra styles, and whether it covers the document as while a copy is written. */
const VARIANTS = {
  "as styled": {},
  "without backdrop blur": { css: ".loading-overlay.lasting{backdrop-filter:none}" },
  "without turning": { css: ".loading-overlay.lasting .spinner{animation:none}" },
  "covering (a copy)": { covering: true },
};

/** CPU seconds used so far by the processes of the browser started with `marker`, by process type. */
function cpuSeconds(marker) {
  const byType = {};
  for (const { type, cpuSeconds: seconds } of browserProcesses(marker)) {
    byType[type] = (byType[type] ?? 0) + seconds;
  }
  return byType;
}

async function measure(url, pdf, { css = "", covering = false }, waitMs) {
  const marker = randomUUID();
  const browser = await launchBrowser({ args: [`--bench-run=${marker}`] });
  try {
    const page = await browser.newPage({ viewport: WINDOW });
    await page.goto(url);
    await page.waitForFunction(() => globalThis.BriselApp !== undefined);
    const chooser = page.waitForEvent("filechooser");
    await page.click("#openButton");
    await (await chooser).setFiles(pdfFile("overlay.pdf", pdf));
    await page.waitForFunction(
      () => document.getElementById("loadingOverlay").hidden && document.querySelector(".pdf-page.is-rendered"),
    );
    if (css) {
      await page.addStyleTag({ content: css });
    }
    await page.waitForTimeout(1000);
    const before = cpuSeconds(marker);
    // Shown as the application shows it, a lasting wait included.
    await page.evaluate(
      ({ lastingMs, covering }) => {
        const overlay = document.getElementById("loadingOverlay");
        overlay.hidden = false;
        overlay.style.display = "flex";
        overlay.classList.toggle("covering", covering);
        setTimeout(() => overlay.classList.add("lasting"), lastingMs);
      },
      { lastingMs: LASTING_WAIT_MS, covering },
    );
    await page.waitForTimeout(waitMs);
    const after = cpuSeconds(marker);
    return {
      gpu: (after["gpu-process"] ?? 0) - (before["gpu-process"] ?? 0),
      renderer: (after.renderer ?? 0) - (before.renderer ?? 0),
    };
  } finally {
    await browser.close();
  }
}

const server = await startStaticServer();
try {
  const pdf = await labelledPdf("overlay", { pages: 4, size: [612, 792] });
  const header = ["overlay shown for", ...WAITS_MS.map((ms) => `${ms} ms: compositor / page`)];
  process.stdout.write(
    `${header[0].padEnd(24)}${header
      .slice(1)
      .map((cell) => cell.padStart(34))
      .join("")}\n`,
  );
  for (const [name, variant] of Object.entries(VARIANTS)) {
    const cells = [];
    for (const waitMs of WAITS_MS) {
      const { gpu, renderer } = await measure(server.url, pdf, variant, waitMs);
      cells.push(`${gpu.toFixed(2)} s / ${renderer.toFixed(2)} s`);
    }
    process.stdout.write(`${name.padEnd(24)}${cells.map((cell) => cell.padStart(34)).join("")}\n`);
  }
  process.stdout.write(
    "(CPU seconds of the GPU process, which composites in software here, and of the page's renderer)\n",
  );
} finally {
  await server.close();
}
