// Saving a marked copy: the document shown, with its marks drawn in and its comments as notes, goes to
// the PDF save channel as a new file; the source file is never changed. Published as `PdfExporter`.
//
// The live viewer and engine are reached through `BriselBlurExtension`, which the blur extension
// publishes before this module loads.
import { windowOutputs } from "../chrome/window-outputs.js";
import { COPY_WAIT, writeShownDocumentCopy } from "./shown-pages.js";

const BUSY_TEXT = "Gerando cópia marcada…";
const CANCELLED_TEXT = "Salvamento cancelado. As marcações continuam protegidas.";
const FAILED_TEXT = "Não foi possível gerar a cópia marcada.";
const DOCUMENT_CHANGED = "O documento mudou enquanto a cópia marcada era gerada.";

/** Runs under way: the overlay stays until the last one has ended. */
let runsUnderWay = 0;

/**
 * Shows or hides the busy overlay with the run's text; hidden, the overlay keeps that text.
 * @param {boolean} busy
 */
function setBusy(busy) {
  windowOutputs().setLoading(busy, BUSY_TEXT, COPY_WAIT);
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
  runsUnderWay++;
  setBusy(true);
  try {
    // The run stays with the document it started from: its bytes, records and name are taken now, and
    // a page of another document (after a tab switch) would put that document's content here.
    const { bytes, suggestedName } = await writeShownDocumentCopy({
      viewer,
      engine,
      changedMessage: DOCUMENT_CHANGED,
    });
    const result = await globalThis.BriselPdfSave.save(bytes, suggestedName);
    if (result?.status === "cancelled") {
      windowOutputs().setStatus(CANCELLED_TEXT);
      return false;
    }
    windowOutputs().setStatus(`Cópia marcada salva como ${result?.fileName || suggestedName}.`);
    return true;
  } catch (error) {
    console.error("PdfExporter.export:", error);
    windowOutputs().setStatus(FAILED_TEXT);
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
