// A generated PDF with selectable text, and mouse selections over its text layer, for the text
// selection, highlight and comment tests of the whole page.
import { degrees, PDFDocument, PDFName, PDFNumber, StandardFonts } from "pdf-lib";

import { pdfFile } from "./app-harness.js";

/** @typedef {import("./app-harness.js").AppPage} AppPage */

/** The lines of every page, drawn word by word ("Far" and "away" far apart, as in two columns). */
export const PAGE_LINES = [
  ["Hello", "world"],
  ["Far", "away"],
  ["Second", "line", "here"],
];

/**
 * A PDF whose pages carry {@link PAGE_LINES} near their top, and page number lines below.
 * @param {{ pages?: number, rotation?: number, userUnit?: number }} [options] every page turned by
 *   `rotation` degrees (/Rotate) and measured in units of `userUnit` points (/UserUnit)
 * @returns {Promise<Buffer>}
 */
export async function textPdf({ pages = 1, rotation = 0, userUnit = 1 } = {}) {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  const size = 16;
  for (let number = 1; number <= pages; number++) {
    const page = document.addPage([420, 560]);
    PAGE_LINES.forEach((words, line) => {
      let x = 40;
      for (const word of words) {
        page.drawText(word, { x, y: 500 - line * 30, size, font });
        x += font.widthOfTextAtSize(word, size) + (word === "Far" ? 200 : font.widthOfTextAtSize(" ", size));
      }
    });
    page.drawText(`Página ${number}`, { x: 40, y: 80, size, font });
    page.setRotation(degrees(rotation));
    if (userUnit !== 1) {
      page.node.set(PDFName.of("UserUnit"), PDFNumber.of(userUnit));
    }
  }
  return Buffer.from(await document.save());
}

/**
 * The client box of a word of a page's text layer (PDF.js may join several words in one span).
 * @param {import("playwright-core").Page} page
 * @param {string} word
 * @param {number} [pageNumber]
 */
export async function wordBox(page, word, pageNumber = 1) {
  const box = await page.evaluate(
    ({ word, pageNumber }) => {
      const spans = document.querySelectorAll(`.pdf-page[data-page-number="${pageNumber}"] .textLayer span`);
      const span = [...spans].find((element) => element.firstChild?.textContent?.includes(word));
      if (!span) {
        return null;
      }
      span.scrollIntoView({ block: "center", behavior: "instant" });
      const range = document.createRange();
      const start = span.firstChild.textContent.indexOf(word);
      range.setStart(span.firstChild, start);
      range.setEnd(span.firstChild, start + word.length);
      const { left, top, right, bottom } = range.getBoundingClientRect();
      return { left, top, right, bottom };
    },
    { word, pageNumber },
  );
  if (!box) {
    throw new Error(`no text "${word}" on page ${pageNumber}`);
  }
  return box;
}

/**
 * Selects text with the mouse from the start of one word to the end of another.
 * @param {import("playwright-core").Page} page
 * @param {string} from
 * @param {string} to
 * @param {number} [pageNumber]
 */
export async function selectWords(page, from, to, pageNumber = 1) {
  await page.waitForSelector(`.pdf-page[data-page-number="${pageNumber}"] .textLayer span`);
  const start = await wordBox(page, from, pageNumber);
  const end = await wordBox(page, to, pageNumber);
  await page.mouse.move(start.left + 1, (start.top + start.bottom) / 2);
  await page.mouse.down();
  await page.mouse.move((start.left + end.right) / 2, (start.bottom + end.bottom) / 2, { steps: 4 });
  await page.mouse.move(end.right - 1, (end.top + end.bottom) / 2, { steps: 4 });
  await page.mouse.up();
}

/** @param {import("playwright-core").Page} page */
export const selectedText = (page) => page.evaluate(() => getSelection().toString());

/** @param {import("playwright-core").Page} page @param {string} id */
export const isHidden = (page, id) => page.evaluate((elementId) => document.getElementById(elementId).hidden, id);

/**
 * Opens a {@link textPdf} as "texto.pdf" in the app and answers its page.
 * @param {AppPage} app
 * @param {Parameters<typeof textPdf>[0]} [options]
 */
export async function openTextPdf(app, options) {
  await app.chooseFiles([pdfFile("texto.pdf", await textPdf(options))]);
  return app.page;
}

/**
 * The stored records of one type, from every document's draft.
 * @param {AppPage} app
 * @param {string} type
 */
export const storedRecords = async (app, type) =>
  Object.values(await app.drafts())
    .flatMap((pages) => Object.values(pages).flat())
    .filter((record) => record.type === type);
