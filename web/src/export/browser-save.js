// Browser save channels: the marked copy and the comment list leave the page as downloads.

/**
 * @typedef {"saved" | "cancelled"} PdfSaveStatus
 * @typedef {Object} PdfSaveResult
 * @property {PdfSaveStatus} status
 * @property {string} [fileName] display name of the written file, present with "saved"
 */

/** Name used when nothing usable is left of the suggested one. */
const FALLBACK_PDF_NAME = "documento-marcado.pdf";

/** The browser may still be reading the object URL right after the click. */
const OBJECT_URL_LIFETIME_MS = 3000;

/** Characters that Windows refuses in file names, and the C0 controls. */
// eslint-disable-next-line no-control-regex -- the controls are what this pattern is for
export const UNSAFE_NAME_CHARACTERS = /[<>:"/\\|?*\u0000-\u001f]/g;

/**
 * Turns a suggested name into a safe PDF file name.
 * @param {string} fileName
 * @returns {string}
 */
export function normalizedPdfName(fileName) {
  const name = String(fileName ?? "")
    .replace(UNSAFE_NAME_CHARACTERS, "-")
    .replace(/[. ]+$/, "")
    .trim();
  if (!name) {
    return FALLBACK_PDF_NAME;
  }
  return /\.pdf$/i.test(name) ? name : `${name}.pdf`;
}

/**
 * The download name of a text file: the suggested name with a ".txt" ending.
 * @param {string} suggestedName
 * @returns {string}
 */
export function textFileName(suggestedName) {
  const name = String(suggestedName ?? "");
  return /\.txt$/i.test(name) ? name : `${name}.txt`;
}

/**
 * Hands a file to the browser's download through a detached link.
 * @param {Blob} blob
 * @param {string} fileName
 * @returns {PdfSaveResult}
 */
function downloadBlob(blob, fileName) {
  const url = URL.createObjectURL(blob);
  try {
    const link = document.createElement("a");
    link.href = url;
    link.download = fileName;
    link.click();
  } finally {
    setTimeout(() => URL.revokeObjectURL(url), OBJECT_URL_LIFETIME_MS);
  }
  return { status: "saved", fileName };
}

/**
 * Downloads PDF bytes under a safe name.
 * @param {Uint8Array} bytes
 * @param {string} suggestedName
 * @returns {Promise<PdfSaveResult>}
 */
async function downloadPdf(bytes, suggestedName) {
  const fileName = normalizedPdfName(suggestedName);
  // The Blob copies the bytes, so a later change to the caller's buffer cannot reach the file.
  return downloadBlob(new Blob([bytes], { type: "application/pdf" }), fileName);
}

/**
 * Downloads text as UTF-8 with a byte-order mark, so Windows editors pick the right encoding.
 * @param {string} text
 * @param {string} suggestedName
 * @returns {Promise<PdfSaveResult>}
 */
async function downloadText(text, suggestedName) {
  const fileName = textFileName(suggestedName);
  return downloadBlob(new Blob(["\uFEFF", text], { type: "text/plain;charset=utf-8" }), fileName);
}

/** Captions the desktop shell gives to the save buttons: there the copy goes through a save dialog. */
const DESKTOP_CAPTIONS = [
  {
    selector: "#exportButton",
    text: "Salvar como…",
    title: "Salvar uma cópia marcada em outra pasta (Ctrl+Shift+S)",
  },
  { selector: '[data-unsaved-action="export"]', text: "Salvar como…" },
  { selector: '[data-unsaved-action="discard"]', text: "Descartar alterações" },
];

/**
 * Publishes the browser save channels and, in the desktop shell, relabels the save buttons.
 * @param {boolean} isDesktop
 */
export function initializePdfSaving(isDesktop) {
  globalThis.BriselPdfSave = { save: downloadPdf };
  globalThis.BriselTextSave = { save: downloadText };
  if (!isDesktop) {
    return;
  }
  for (const { selector, text, title } of DESKTOP_CAPTIONS) {
    const element = document.querySelector(selector);
    if (!element) {
      continue;
    }
    element.textContent = text;
    if (title) {
      element.title = title;
    }
  }
}
