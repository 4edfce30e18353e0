// A PDF with a damaged last page in the real program: it opens, the damaged page says it cannot be read
// and offers nothing to draw on, the other pages render with their links, and those links leave the
// keyboard's reach while a tool other than selection is chosen.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { makePdfWithUnreadablePages } from "../support/pdf-fixtures.js";
import { privateEnvironment, ShellSession } from "./support/shell.js";

const TEST_TIMEOUT_MS = 180_000;

describe("a PDF with a damaged page in the program", { timeout: TEST_TIMEOUT_MS }, () => {
  let environment;
  let session;

  before(async () => {
    environment = privateEnvironment();
    const pdf = join(environment.home, "danificado.pdf");
    writeFileSync(pdf, makePdfWithUnreadablePages({ pages: 3, unreadable: [3] }));
    session = await ShellSession.start({ env: environment.env, args: [pdf] });
    await session.waitFor(
      "return document.querySelector('.pdf-page[data-page-number=\"1\"].is-rendered .pdf-link-hitbox') !== null;",
      { what: "page 1 with its link", timeoutMs: 90_000 },
    );
  });

  after(async () => {
    await session?.close();
    environment?.dispose();
  });

  it("opens with the damaged page standing in for itself", async () => {
    // A page's contents are drawn once it comes near the view.
    await session.waitFor(
      `const damaged = document.querySelector('.pdf-page.is-unreadable[data-page-number="3"] .page-shell');
      damaged?.scrollIntoView({ behavior: "instant" });
      return Boolean(damaged?.innerText.trim());`,
      { what: "the damaged page in view" },
    );
    const shown = await session.evaluate(`
      const damaged = document.querySelector('.pdf-page[data-page-number="3"]');
      const shown = {
        pageCount: document.getElementById("pageCount").textContent,
        tabs: document.querySelectorAll(".document-tab").length,
        // Shown in view, as the wait saw; read from the page's elements, which do not wait for a frame.
        damagedText: damaged.querySelector(".page-shell").textContent.trim(),
        damagedLayers: damaged.querySelectorAll("canvas, .textLayer, .linkLayer").length,
      };
      document.querySelector('.pdf-page[data-page-number="1"]').scrollIntoView({ behavior: "instant" });
      return shown;`);
    assert.deepEqual(shown, {
      pageCount: "3",
      tabs: 1,
      damagedText: "Não foi possível ler esta página.",
      damagedLayers: 0,
    });
  });

  it("keeps links from the keyboard while another tool is chosen", async () => {
    const focusLink = `
      BriselApp.selectTool(arguments[0]);
      const hitbox = document.querySelector('.pdf-page[data-page-number="1"] .pdf-link-hitbox');
      document.activeElement?.blur();
      hitbox.focus();
      const focused = document.activeElement === hitbox;
      hitbox.blur();
      return { focused, tabindex: hitbox.getAttribute("tabindex") };`;
    assert.deepEqual(await session.evaluate(focusLink, ["pen"]), { focused: false, tabindex: "-1" });
    assert.deepEqual(await session.evaluate(focusLink, ["select"]), { focused: true, tabindex: null });
  });
});
