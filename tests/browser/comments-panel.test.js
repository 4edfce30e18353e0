// The comment panel on the real page: the cards of a stored draft, navigation, editing and export.
import { test } from "node:test";
import assert from "node:assert/strict";

import { DRAFT_PREFIX, labelledPdf, labelledPdfId, pdfFile, withApp } from "./support/app-harness.js";
import { commentRecord, highlightRecord, rect } from "../support/records.js";

const TEST_TIMEOUT_MS = 180_000;

/** One line of text at height `y`. */
const line = (y) => [rect(0.1, y, 0.4, 0.03)];
const comment = (id, y, text, note) => commentRecord({ id, rects: line(y), text, comment: note });
const DRAFT = {
  10: [comment("c10", 0.6, "décimo", "nota dez")],
  2: [
    comment("c2a", 0.2, "", "primeira"),
    highlightRecord({ id: "h2", rects: line(0.4), text: "destaque" }),
    comment("c2b", 0.5, "segundo", "segunda"),
  ],
};

test(
  "the panel lists a draft's comments in page order, leads to them, edits and exports them",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    await withApp(async (app) => {
      const { page } = app;
      assert.equal(await page.isDisabled("#commentsButton"), true);
      await page.evaluate(
        ([key, draft]) => localStorage.setItem(key, JSON.stringify({ version: 2, annotations: draft })),
        [DRAFT_PREFIX + labelledPdfId("painel"), DRAFT],
      );
      await app.chooseFiles([pdfFile("painel.pdf", await labelledPdf("painel", { pages: 10 }))]);

      const cards = await page.$$eval(".comment-card", (list) =>
        list.map((card) => [
          card.dataset.commentId,
          card.dataset.pageNumber,
          card.querySelector(".comment-excerpt").textContent,
        ]),
      );
      assert.deepEqual(cards, [
        ["c2a", "2", "Trecho comentado"],
        ["c2b", "2", "segundo"],
        ["c10", "10", "décimo"],
      ]);
      assert.deepEqual(
        [
          await app.text("commentsCount"),
          await app.text("commentsCountBadge"),
          await page.isHidden("#commentsEmptyState"),
        ],
        ["3", "3", true],
      );

      await page.click("#commentsButton");
      assert.equal(await page.evaluate(() => document.body.classList.contains("comments-open")), true);
      assert.equal(await page.getAttribute("#commentsButton", "aria-expanded"), "true");

      // A card brings its comment's first line to 30 % of the document area.
      await page.click('.comment-card[data-comment-id="c10"] .comment-card-main');
      assert.equal(await page.evaluate(() => document.querySelector(".comment-card.active")?.dataset.commentId), "c10");
      const firstLineAt = () =>
        page.evaluate(() => {
          const area = document.getElementById("viewerArea").getBoundingClientRect();
          const shell = document.querySelector('.pdf-page[data-page-number="10"] .page-shell').getBoundingClientRect();
          return (shell.top + shell.height * 0.6 - area.top) / area.height;
        });
      await page
        .waitForFunction(
          () => {
            const area = document.getElementById("viewerArea").getBoundingClientRect();
            const shell = document
              .querySelector('.pdf-page[data-page-number="10"] .page-shell')
              .getBoundingClientRect();
            return Math.abs((shell.top + shell.height * 0.6 - area.top) / area.height - 0.3) < 0.02;
          },
          null,
          { timeout: 20_000 },
        )
        .catch(() => {});
      const offset = await firstLineAt();
      assert.ok(Math.abs(offset - 0.3) < 0.02, `first line at ${offset} of the area`);

      await page.click('.comment-card[data-comment-id="c2b"] .comment-edit-button');
      await page.waitForFunction(() => document.getElementById("commentDialog").open);
      assert.equal(await page.inputValue("#commentInput"), "segunda");
      assert.equal(await app.text("commentPageLabel"), "Página 2");
      assert.equal(await page.evaluate(() => document.querySelector(".comment-card.active")?.dataset.commentId), "c10");
      await page.click('[data-comment-action="cancel"]');

      // Export: a saved file gives the notice, a cancelled save none.
      await page.evaluate(() => {
        window.__saved = [];
        globalThis.BriselTextSave = {
          save: async (text, name) => {
            window.__saved.push({ text, name });
            return window.__saved.length === 1 ? { status: "saved", fileName: name } : { status: "cancelled" };
          },
        };
        window.__outputs.toasts.length = 0;
      });
      await page.click("#exportCommentsButton");
      await page.waitForFunction(() => window.__outputs.toasts.length > 0);
      await page.click("#exportCommentsButton");
      await page.waitForFunction(() => window.__saved.length === 2);
      await page.waitForTimeout(200);
      assert.deepEqual((await app.outputs()).toasts, ["Trechos e comentários exportados em TXT."]);
      const saved = await page.evaluate(() => window.__saved[0]);
      assert.equal(saved.name, "painel-comentarios.txt");
      assert.match(saved.text, /Total de comentários: 3/);

      await page.click("#closeCommentsButton");
      assert.equal(await page.isHidden("#commentsPanel"), true);
      assert.equal(await page.evaluate(() => document.body.classList.contains("comments-open")), false);
      assert.deepEqual(app.errors, []);
    });
  },
);
