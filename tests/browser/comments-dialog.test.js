// Comments through the real page: written on a selection, opened from their marker, edited, deleted.
import { test } from "node:test";
import assert from "node:assert/strict";

import { withApp } from "./support/app-harness.js";
import { isHidden, openTextPdf, selectedText, selectWords, storedRecords } from "./support/text-review-harness.js";

const TEST_TIMEOUT_MS = 180_000;

/** @param {import("./support/app-harness.js").AppPage} app */
const comments = (app) => storedRecords(app, "comment");

/** @param {import("playwright-core").Page} page */
const dialogState = (page) =>
  page.evaluate(() => {
    const input = document.getElementById("commentInput");
    return {
      open: document.getElementById("commentDialog").open,
      title: document.getElementById("commentDialogTitle").textContent,
      page: document.getElementById("commentPageLabel").textContent,
      preview: document.getElementById("commentSelectionPreview").textContent,
      previewTitle: document.getElementById("commentSelectionPreview").title,
      value: input.value,
      deletable: !document.getElementById("deleteCommentButton").hidden,
      focused: document.activeElement === input,
      caret: input.selectionStart,
    };
  });

/**
 * Clicks a comment's marker: the top-right corner of its last line on the page.
 * @param {import("./support/app-harness.js").AppPage} app
 * @param {{ rects: Array<{ x: number, y: number, width: number }> }} comment
 */
async function clickMarker(app, comment) {
  const last = comment.rects.at(-1);
  const box = await app.page.locator('.pdf-page[data-page-number="1"] .textLayer').boundingBox();
  await app.page.mouse.click(box.x + (last.x + last.width) * box.width - 2, box.y + last.y * box.height + 2);
  await app.page.waitForFunction(() => document.getElementById("commentDialog").open);
}

test(
  "a comment is written on a selection, opened from its marker, edited and deleted",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    await withApp(async (app) => {
      const page = await openTextPdf(app);

      // Cancelling keeps the text selected and stores nothing.
      await selectWords(page, "Second", "here");
      await page.click('[data-selection-action="comment"]');
      await page.keyboard.type("descartado");
      await page.click('[data-comment-action="cancel"]');
      assert.equal((await dialogState(page)).open, false);
      assert.equal(await selectedText(page), "Second line here");
      assert.deepEqual(await comments(app), []);

      // A press inside a selection would drag the selected text: start afresh.
      await page.evaluate(() => getSelection().removeAllRanges());
      await selectWords(page, "Second", "here");
      await page.click('[data-selection-action="comment"]');
      await page.waitForFunction(() => document.activeElement?.id === "commentInput");
      assert.deepEqual(await dialogState(page), {
        open: true,
        title: "Adicionar comentário",
        page: "Página 1",
        preview: "Second line here",
        previewTitle: "Second line here",
        value: "",
        deletable: false,
        focused: true,
        caret: 0,
      });
      assert.equal(await isHidden(page, "textSelectionToolbar"), true);

      // Spaces only are refused and the dialog stays; surrounding spaces are not stored.
      await page.keyboard.type("   ");
      await page.click('[data-comment-action="save"]');
      assert.ok((await app.outputs()).toasts.includes("Escreva o comentário antes de salvar."));
      assert.equal((await dialogState(page)).open, true);
      await page.keyboard.type("minha nota  ");
      await page.click('[data-comment-action="save"]');
      assert.equal((await dialogState(page)).open, false);
      assert.equal(await selectedText(page), "");
      const [stored] = await comments(app);
      assert.deepEqual(
        { comment: stored.comment, text: stored.text, color: stored.color, edited: "updatedAt" in stored },
        { comment: "minha nota", text: "Second line here", color: "#f59e0b", edited: false },
      );
      assert.ok((await app.outputs()).toasts.includes("Comentário salvo."));
      assert.equal(await app.text("commentsCount"), "1");
      assert.equal(await isHidden(page, "commentsCountBadge"), false);

      // The marker opens it for editing, with the caret after the stored text.
      await clickMarker(app, stored);
      await page.waitForFunction(() => document.activeElement?.id === "commentInput");
      assert.deepEqual(await dialogState(page), {
        open: true,
        title: "Editar comentário",
        page: "Página 1",
        preview: "Second line here",
        previewTitle: "Second line here",
        value: "minha nota",
        deletable: true,
        focused: true,
        caret: "minha nota".length,
      });
      // The input takes at most 4,000 characters.
      await page.fill("#commentInput", "x".repeat(4000));
      await page.keyboard.type("yz");
      assert.equal(await page.inputValue("#commentInput"), "x".repeat(4000));

      // Escape in the input closes the dialog without saving.
      await page.keyboard.press("Escape");
      assert.equal((await dialogState(page)).open, false);
      assert.equal((await comments(app))[0].comment, "minha nota");

      await clickMarker(app, stored);
      await page.fill("#commentInput", "minha nota revista");
      await page.click('[data-comment-action="save"]');
      const [edited] = await comments(app);
      assert.equal(edited.comment, "minha nota revista");
      assert.equal(edited.createdAt, stored.createdAt);
      assert.match(edited.updatedAt, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);

      await clickMarker(app, edited);
      await page.click("#deleteCommentButton");
      assert.equal((await dialogState(page)).open, false);
      assert.deepEqual(await comments(app), []);
      assert.ok((await app.outputs()).toasts.includes("Comentário excluído."));
      assert.equal(await app.text("commentsCount"), "0");
      assert.equal(await isHidden(page, "commentsCountBadge"), true);
      assert.deepEqual(app.errors, []);
    });
  },
);

test(
  "a comment's marker opens it where it is drawn, at the page's right and top edges and at any width",
  { timeout: TEST_TIMEOUT_MS },
  async () => {
    await withApp(
      async (app) => {
        const page = await openTextPdf(app);
        await page.evaluate(() => {
          const engine = BriselBlurExtension.annotations;
          // Text ending at the right edge; text on the first line, at the top edge.
          engine.addComment(
            { pageNumber: 1, rects: [{ x: 0.7, y: 0.4, width: 0.3, height: 0.02 }], text: "direita" },
            "nota",
          );
          engine.addComment(
            { pageNumber: 1, rects: [{ x: 0.2, y: 0, width: 0.2, height: 0.02 }], text: "topo" },
            "nota",
          );
        });
        const widths = [];
        // The fitted width of a 760 px window, then smaller and larger zooms.
        for (const zoom of [
          null,
          "#zoomOutButton",
          "#zoomOutButton",
          "#zoomInButton",
          "#zoomInButton",
          "#zoomInButton",
        ]) {
          if (zoom) {
            await page.click(zoom);
            await app.waitIdle();
          }
          // The markers as drawn: the centres of the marker-coloured pixels of the mark canvas, by region,
          // in CSS pixels of the page.
          const markers = await page.evaluate(() => {
            const canvas = document.querySelector('.pdf-page[data-page-number="1"] .annotation-canvas');
            const { data, width, height } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
            const sums = { direita: [0, 0, 0], topo: [0, 0, 0] };
            for (let y = 0; y < height; y++) {
              for (let x = 0; x < width; x++) {
                const at = (y * width + x) * 4;
                if (data[at + 3] === 255 && data[at] === 0xf5 && data[at + 1] === 0x9e && data[at + 2] === 0x0b) {
                  const sum = sums[y < height * 0.2 ? "topo" : "direita"];
                  sum[0] += x;
                  sum[1] += y;
                  sum[2] += 1;
                }
              }
            }
            const box = canvas.getBoundingClientRect();
            return {
              pageWidth: box.width,
              centres: Object.fromEntries(
                Object.entries(sums).map(([name, [x, y, count]]) => [
                  name,
                  { x: (x / count / width) * box.width, y: (y / count / height) * box.height },
                ]),
              ),
            };
          });
          widths.push(Math.round(markers.pageWidth));
          for (const [text, centre] of Object.entries(markers.centres)) {
            // The whole drawn disc answers: its centre and points 6 px away from it in each direction.
            for (const [dx, dy] of [
              [0, 0],
              [6, 0],
              [-6, 0],
              [0, 6],
              [0, -6],
            ]) {
              // Brought into view, and placed on the screen as the page lies now.
              const target = await page.evaluate(({ x, y }) => {
                const area = document.getElementById("viewerArea");
                const canvas = document.querySelector('.pdf-page[data-page-number="1"] .annotation-canvas');
                let box = canvas.getBoundingClientRect();
                const areaBox = area.getBoundingClientRect();
                area.style.scrollBehavior = "auto";
                area.scrollBy(
                  box.left + x - (areaBox.left + areaBox.width / 2),
                  box.top + y - (areaBox.top + areaBox.height / 2),
                );
                area.style.scrollBehavior = "";
                box = canvas.getBoundingClientRect();
                return { x: box.left + x, y: box.top + y };
              }, centre);
              await page.mouse.click(target.x + dx, target.y + dy);
              await page
                .waitForFunction(() => document.getElementById("commentDialog").open, null, { timeout: 5000 })
                .catch(() => {});
              const state = await dialogState(page);
              assert.ok(
                state.open,
                `the ${text} marker at ${dx},${dy} opens its comment on a page ${Math.round(markers.pageWidth)} px wide`,
              );
              assert.equal(state.preview, text);
              await page.click('[data-comment-action="cancel"]');
            }
          }
        }
        assert.ok(Math.min(...widths) < 750, `narrow pages were tried: ${widths}`);
        assert.ok(Math.max(...widths) > 750, `wide pages were tried: ${widths}`);
        assert.deepEqual(app.errors, []);
      },
      { viewport: { width: 760, height: 900 } },
    );
  },
);
