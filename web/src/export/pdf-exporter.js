// Saving a marked copy: the document shown, with its marks drawn in and its comments as notes, goes to
// the PDF save channel as a new file; the source file is never changed. Published as `PdfExporter`.
//
// The live viewer and engine are reached through `BriselBlurExtension`, which the blur extension
// publishes before this module loads.
import { markedCopyName, unwrittenMarksText, writeMarkedCopy } from "./marked-copy.js";

const BUSY_TEXT = "Gerando cópia marcada…";
const CANCELLED_TEXT = "Salvamento cancelado. As marcações continuam protegidas.";
const FAILED_TEXT = "Não foi possível gerar a cópia marcada.";
const DOCUMENT_CHANGED = "O documento mudou enquanto a cópia marcada era gerada.";

/** Runs under way: the overlay stays until the last one has ended. */
let runsUnderWay = 0;

/** @param {string} id */
function element(id) {
  return document.getElementById(id);
}

/**
 * Shows or hides the busy overlay; a missing element is skipped.
 * @param {boolean} busy
 */
function setBusy(busy) {
  const overlay = element("loadingOverlay");
  if (overlay) {
    overlay.hidden = !busy;
    overlay.style.display = busy ? "flex" : "none";
  }
  const text = element("loadingText");
  if (busy && text) {
    text.textContent = BUSY_TEXT;
  }
}

/** @param {string} text */
function setStatus(text) {
  const status = element("statusText");
  if (status) {
    status.textContent = text;
  }
}

/**
 * Makes the marked copy of the document shown and hands it to the save channel. Answers true when a
 * copy was saved; false when there is nothing to save, the user cancelled, or anything failed. The
 * outcome is told in the status line only. Never rejects.
 * @returns {Promise<boolean>}
 */
async function exportMarkedCopy() {
  const registry = globalThis.BriselBlurExtension;
  const viewer = registry?.viewer;
  const engine = registry?.annotations;
  if (!viewer?.fileBytes || !engine || !globalThis.PDFLib) {
    return false;
  }
  // The run stays with the document it started from: its bytes, records and name are taken now, and
  // a page image from another document (after a tab switch) would put that document's content here.
  const bytes = viewer.fileBytes;
  const fileName = viewer.fileName;
  const annotations = engine.getAll();
  const renderPageImage = async (/** @type {number} */ pageNumber, /** @type {number} */ scale) => {
    const image = await viewer.renderPageForExport(pageNumber, scale);
    if (viewer.fileBytes !== bytes) {
      throw new Error(DOCUMENT_CHANGED);
    }
    return image;
  };

  runsUnderWay++;
  setBusy(true);
  try {
    const copy = await writeMarkedCopy({ bytes, annotations, renderPageImage });
    const suggestedName = markedCopyName(fileName);
    const result = await globalThis.BriselPdfSave.save(copy.bytes, suggestedName);
    if (result?.status === "cancelled") {
      setStatus(CANCELLED_TEXT);
      return false;
    }
    setStatus(`Cópia marcada salva como ${result?.fileName || suggestedName}.${unwrittenMarksText(copy.unwritten)}`);
    return true;
  } catch (error) {
    console.error("PdfExporter.export:", error);
    setStatus(FAILED_TEXT);
    return false;
  } finally {
    runsUnderWay--;
    if (runsUnderWay === 0) {
      setBusy(false);
    }
  }
}

if (globalThis.BriselBlurExtension) {
  globalThis.PdfExporter = Object.freeze({ export: exportMarkedCopy });
}
