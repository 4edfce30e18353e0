// Which page each kind of address gets: the full page on the loopback host names, the download
// card anywhere else, and the full desktop page whenever the shell's bridge object is present.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { pathToFileURL } from "node:url";
import { join } from "node:path";
import { collectPageErrors, launchBrowser } from "./support/browser.js";
import { DIST, startStaticServer } from "./support/server.js";

const VERSION = "2.2.3";
const TEST_TIMEOUT_MS = 120_000;
/** A loaded machine can take a while to parse and run the page's scripts. */
const START_TIMEOUT_MS = 60_000;

/**
 * Opens `address` in a fresh browser and hands the page to `check`.
 * @param {string} address
 * @param {(page: import("playwright-core").Page, errors: string[]) => Promise<void>} check
 * @param {{ desktop?: boolean, args?: string[] }} [options]
 */
async function withPage(address, check, { desktop = false, args = [] } = {}) {
  const browser = await launchBrowser({ args });
  try {
    const page = await browser.newPage();
    const errors = collectPageErrors(page);
    if (desktop) {
      // Only the presence of the property counts, so an undefined value still means the shell.
      await page.addInitScript(() => {
        globalThis.__BRISEL_SHELL__ = undefined;
      });
    }
    await page.goto(address);
    await check(page, errors);
  } finally {
    await browser.close();
  }
}

/** Waits until the start has either drawn the card or published the save channels. */
async function startSettled(page) {
  await page.waitForFunction(
    () => document.title.endsWith("Download") || globalThis.BriselPdfSave !== undefined,
    null,
    { timeout: START_TIMEOUT_MS },
  );
}

/**
 * What the started page shows: its title, status line, save and print channels, libraries, the wording
 * of its save actions, and whether the download link is shown.
 * @param {import("playwright-core").Page} page
 */
function startState(page) {
  return page.evaluate(() => ({
    title: document.title,
    status: document.getElementById("statusText")?.textContent,
    desktop: document.documentElement.classList.contains("desktop-runtime"),
    channels: [typeof globalThis.BriselPdfSave?.save, typeof globalThis.BriselTextSave?.save],
    print: "BriselDesktopPrint" in globalThis,
    libraries: [typeof globalThis.pdfjsLib?.getDocument, typeof globalThis.PDFLib?.PDFDocument],
    exportCaption: document.getElementById("exportButton").textContent,
    exportTitle: document.getElementById("exportButton").title,
    unsavedExport: document.querySelector('[data-unsaved-action="export"]').textContent,
    unsavedDiscard: document.querySelector('[data-unsaved-action="discard"]').textContent,
    downloadLinkShown: document.querySelector(".web-only").getClientRects().length > 0,
  }));
}

async function assertFullBrowserPage(page, errors) {
  await startSettled(page);
  // The controller loads last; once it runs, the status line shows the selection tool's text.
  await page.waitForFunction(() => globalThis.BriselApp !== undefined, null, { timeout: START_TIMEOUT_MS });
  assert.deepEqual(await startState(page), {
    title: "Brisel PDF Leve",
    status: "Selecionar texto e rolar o documento.",
    desktop: false,
    channels: ["function", "function"],
    print: false,
    libraries: ["function", "function"],
    exportCaption: "Baixar PDF marcado",
    exportTitle: "Baixar uma cópia com as marcações",
    unsavedExport: "Baixar PDF marcado",
    unsavedDiscard: "Descartar alterações",
    downloadLinkShown: true,
  });
  assert.deepEqual(errors, []);
}

async function assertDownloadCard(page) {
  await page.waitForFunction(() => document.title === "Brisel PDF Quenfor - Download", null, {
    timeout: START_TIMEOUT_MS,
  });
  const card = await page.evaluate(() => {
    const link = document.querySelector("a");
    return {
      bodyChildren: [...document.body.children].map((element) => element.tagName),
      texts: [...document.querySelectorAll("section > *")].map((element) => element.textContent),
      linkPath: new URL(link.href).pathname,
      linkDownloads: link.hasAttribute("download"),
      statusLine: document.getElementById("statusText"),
      channels: "BriselPdfSave" in globalThis || "BriselTextSave" in globalThis,
    };
  });
  assert.deepEqual(card, {
    bodyChildren: ["MAIN"],
    texts: [
      "Quenfor",
      "Brisel PDF para Windows",
      "O brisel funciona exclusivamente no aplicativo instalado. Este site serve apenas para baixar e atualizar o instalador oficial.",
      `Baixar instalador v${VERSION}`,
      `Versão atual: v${VERSION}`,
    ],
    linkPath: `/updates/Brisel-PDF-Quenfor_${VERSION}_x64-setup.exe`,
    linkDownloads: true,
    statusLine: null,
    channels: false,
  });
}

describe("start-up mode by address", () => {
  test("localhost and 127.0.0.1 on two different ports get the full page", { timeout: TEST_TIMEOUT_MS }, async () => {
    const first = await startStaticServer();
    const second = await startStaticServer();
    try {
      assert.notEqual(first.port, second.port);
      await withPage(`http://localhost:${first.port}/`, assertFullBrowserPage);
      await withPage(`http://127.0.0.1:${second.port}/`, assertFullBrowserPage);
    } finally {
      await first.close();
      await second.close();
    }
  });

  for (const host of ["127.0.0.2", "::1"]) {
    test(`${host} gets only the download card`, { timeout: TEST_TIMEOUT_MS }, async () => {
      const server = await startStaticServer({ host });
      try {
        await withPage(server.url, assertDownloadCard);
      } finally {
        await server.close();
      }
    });
  }

  test("in a short window the card scrolls so that its link can be reached", { timeout: TEST_TIMEOUT_MS }, async () => {
    const server = await startStaticServer({ host: "127.0.0.2" });
    const browser = await launchBrowser();
    try {
      const page = await browser.newPage({ viewport: { width: 360, height: 220 } });
      await page.goto(server.url);
      await assertDownloadCard(page);
      await page.mouse.move(180, 110);
      await page.mouse.wheel(0, 600);
      await page.waitForFunction(
        () => {
          const link = document.querySelector("a").getBoundingClientRect();
          return link.top >= 0 && link.bottom <= innerHeight;
        },
        null,
        { timeout: 5_000 },
      );
    } finally {
      await browser.close();
      await server.close();
    }
  });

  // By default Chromium refuses module scripts from file addresses; told to allow them, the module runs.
  for (const [name, args] of [
    ["refused", []],
    ["allowed", ["--allow-file-access-from-files"]],
  ]) {
    test(
      `a page opened from a local file gets only the download card (module scripts ${name})`,
      { timeout: TEST_TIMEOUT_MS },
      async () => {
        const address = pathToFileURL(join(DIST, "index.html")).href;
        await withPage(
          address,
          async (page) => {
            await assertDownloadCard(page);
            // The card is drawn by the page's own script, not left over from the unstyled markup.
            const look = await page.evaluate(() => getComputedStyle(document.querySelector("a")).backgroundColor);
            assert.equal(look, "rgb(29, 78, 216)");
          },
          { args },
        );
      },
    );
  }

  test("the shell's bridge object gives the desktop page whatever the host", { timeout: TEST_TIMEOUT_MS }, async () => {
    const server = await startStaticServer({ host: "127.0.0.2" });
    try {
      await withPage(
        server.url,
        async (page, errors) => {
          await startSettled(page);
          const expected = {
            title: "Brisel PDF Leve",
            desktop: true,
            channels: ["function", "function"],
            exportCaption: "Salvar como…",
            exportTitle: "Salvar uma cópia marcada em outra pasta (Ctrl+Shift+S)",
            unsavedExport: "Salvar como…",
            unsavedDiscard: "Descartar alterações",
            downloadLinkShown: false,
          };
          // Only what the desktop page shows otherwise than the browser page is checked here.
          const state = await startState(page);
          assert.deepEqual(Object.fromEntries(Object.keys(expected).map((key) => [key, state[key]])), expected);
          // Nothing answers behind an empty bridge object, so the desktop bridge's own start may fail, and
          // the program's drafts cannot be read (the page then starts without them).
          assert.ok(
            errors.every(
              (error) =>
                error.startsWith("Falha ao iniciar o brisel de PDF.") || error.startsWith("ShellDraftStorage.open"),
            ),
            errors.join("\n"),
          );
        },
        { desktop: true },
      );
    } finally {
      await server.close();
    }
  });
});
