/**
 * Printing prints a marked copy of the document shown, never the window: the copy is written like a
 * saved one and handed to the desktop program's print channel, which opens it in the system's PDF
 * application, or, in a plain browser, to a hidden frame whose print dialog the browser shows.
 */
import { COPY_WAIT, writeShownDocumentCopy } from "./shown-pages.js";

/** @typedef {import("../engine/records.js").DocumentAnnotations} DocumentAnnotations */
/** @typedef {import("./shown-pages.js").BusyLook} BusyLook */

/**
 * What printing needs of the viewer.
 * @typedef {import("./shown-pages.js").ShownPagesViewer & {
 *   fileBytes: Uint8Array | null, fileName: string, hasDocument: () => boolean }} PrintViewer
 */

/**
 * @typedef {Object} PrintOptions
 * @property {PrintViewer} viewer
 * @property {{ getAll(): DocumentAnnotations }} engine
 * @property {(visible: boolean, text?: string, look?: BusyLook) => void} setLoading
 * @property {(text: string) => void} setStatus
 * @property {(message: string) => void} showToast
 */

const NOT_LOADED = "O módulo de exportação não foi carregado. Verifique sua conexão.";
const DOCUMENT_CHANGED = "O documento mudou enquanto a cópia para impressão era gerada.";
const BUSY_TEXT = "Preparando impressão…";
const PREPARE_FAILED = "Não foi possível preparar a impressão do PDF marcado.";
const PREVIEW_FAILED = "Não foi possível abrir a visualização de impressão.";
const BROWSER_READY = "Janela de impressão preparada com o PDF marcado.";
const DESKTOP_NOTICE = "PDF aberto no brisel padrão para imprimir sem cortes.";
/**
 * The frame stays until its window reports the print ended (afterprint); a browser that never reports
 * it gets the frame removed this long after the dialog was asked for, which no print dialog outlives.
 * Removing the frame earlier closes a dialog whose preview may still be loading.
 */
export const FRAME_FALLBACK_MS = 10 * 60_000;

/**
 * The print copy of the document shown: the marked copy's bytes and the name it is offered under.
 * The bytes, records and name are taken at the start, so the copy is of one document throughout.
 * @param {Pick<PrintOptions, "viewer" | "engine">} options
 * @returns {Promise<{ bytes: Uint8Array, suggestedName: string }>}
 */
export async function generateAnnotatedPdfBytes({ viewer, engine }) {
  if (!viewer.fileBytes || !globalThis.PDFLib) {
    throw new Error(NOT_LOADED);
  }
  return writeShownDocumentCopy({ viewer, engine, changedMessage: DOCUMENT_CHANGED });
}

/**
 * Makes the print copy and hands it on; tells the outcome in the notice. Never rejects.
 * @param {PrintOptions} options
 * @returns {Promise<void>}
 */
export async function printAnnotatedPdf(options) {
  const { viewer, setLoading, setStatus, showToast } = options;
  if (!viewer.hasDocument()) {
    return;
  }
  setLoading(true, BUSY_TEXT, COPY_WAIT);
  try {
    const { bytes, suggestedName } = await generateAnnotatedPdfBytes(options);
    const channel = globalThis.BriselDesktopPrint;
    if (typeof channel?.open === "function") {
      const result = await channel.open(bytes, suggestedName);
      setStatus(`PDF aberto no brisel padrão para impressão: ${result?.fileName || suggestedName}.`);
      showToast(DESKTOP_NOTICE);
      return;
    }
    printInHiddenFrame(bytes, { setStatus, showToast });
  } catch (error) {
    console.error("printAnnotatedPdf", error);
    showToast(PREPARE_FAILED);
  } finally {
    setLoading(false);
  }
}

/**
 * The browser's print dialog for the copy, from an invisible frame that lives until the print has
 * ended.
 * @param {Uint8Array} bytes
 * @param {Pick<PrintOptions, "setStatus" | "showToast">} outputs
 */
function printInHiddenFrame(bytes, { setStatus, showToast }) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/pdf" }));
  const frame = document.createElement("iframe");
  Object.assign(frame.style, { position: "fixed", right: "0", bottom: "0", width: "0", height: "0", border: "0" });
  let fallback = 0;
  const remove = () => {
    clearTimeout(fallback);
    frame.remove();
    URL.revokeObjectURL(url);
  };
  frame.addEventListener(
    "load",
    () => {
      try {
        const view = /** @type {Window} */ (frame.contentWindow);
        // Removed after the print call has returned, never from inside it.
        view.addEventListener("afterprint", () => setTimeout(remove), { once: true });
        view.focus();
        view.print();
        setStatus(BROWSER_READY);
      } catch (error) {
        console.error("printAnnotatedPdf", error);
        showToast(PREVIEW_FAILED);
        remove();
        return;
      }
      fallback = setTimeout(remove, FRAME_FALLBACK_MS);
    },
    { once: true },
  );
  frame.src = url;
  document.body.append(frame);
}
