// The browser save channels: what the user's download folder receives, and what the caller is told.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { describe, test } from "node:test";
import { withServedBrowser } from "./support/browser.js";

const TEST_TIMEOUT_MS = 120_000;

/**
 * Runs `call` in the page and returns the channel's answer with the download it started.
 * @param {import("playwright-core").Page} page
 * @param {(arg: any) => Promise<any>} call
 * @param {any} arg
 */
async function saveAndDownload(page, call, arg) {
  const [download, answer] = await Promise.all([page.waitForEvent("download"), page.evaluate(call, arg)]);
  return { answer, name: download.suggestedFilename(), bytes: await readFile(await download.path()) };
}

describe("browser save channels", () => {
  test("PDF downloads carry exactly the given bytes under the safe name", { timeout: TEST_TIMEOUT_MS }, async () => {
    await withServedBrowser(async ({ browser, url }) => {
      const page = await browser.newPage();
      await page.goto(url);
      await page.waitForFunction(() => globalThis.BriselPdfSave !== undefined, null, { timeout: 60_000 });

      const cases = [
        { suggested: "Ata: revisão?.pdf", name: "Ata- revisão-.pdf" },
        { suggested: " . . ", name: "documento-marcado.pdf" },
        { suggested: "contrato.pdf. ", name: "contrato.pdf" },
      ];
      for (const { suggested, name } of cases) {
        // A view into a larger buffer: only the viewed bytes belong in the file.
        const result = await saveAndDownload(
          page,
          async (suggestedName) => {
            const buffer = new Uint8Array(64).map((_, index) => index);
            const bytes = buffer.subarray(8, 40);
            const answer = await globalThis.BriselPdfSave.save(bytes, suggestedName);
            buffer.fill(0); // a change after the save must not reach the file
            return answer;
          },
          suggested,
        );
        assert.deepEqual(result.answer, { status: "saved", fileName: name });
        assert.equal(result.name, name);
        assert.deepEqual(
          [...result.bytes],
          Array.from({ length: 32 }, (_, index) => index + 8),
        );
      }
    });
  });

  test(
    "text downloads are UTF-8 with a byte-order mark, line ends untouched",
    { timeout: TEST_TIMEOUT_MS },
    async () => {
      await withServedBrowser(async ({ browser, url }) => {
        const page = await browser.newPage();
        await page.goto(url);
        await page.waitForFunction(() => globalThis.BriselTextSave !== undefined, null, { timeout: 60_000 });

        const text = "Página 1 — “ação”\r\nlinha 2\nfim ✓";
        const cases = [
          { suggested: "COMENTARIOS.TXT", name: "COMENTARIOS.TXT" },
          { suggested: "contrato-comentarios", name: "contrato-comentarios.txt" },
        ];
        for (const { suggested, name } of cases) {
          const result = await saveAndDownload(
            page,
            ([body, suggestedName]) => globalThis.BriselTextSave.save(body, suggestedName),
            [text, suggested],
          );
          assert.deepEqual(result.answer, { status: "saved", fileName: name });
          assert.equal(result.name, name);
          assert.deepEqual(result.bytes, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(text, "utf8")]));
        }
      });
    },
  );
});
