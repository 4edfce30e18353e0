/**
 * Printing prints a marked copy of the document shown, never the window: the copy is written like a
 * saved one and handed to the desktop program's print channel, which opens it in the system's PDF
 * application, or, in a plain browser, to a hidden frame whose print dialog the browser shows.
 */
import { markedCopyName, writeMarkedCopy } from "./marked-copy.js";

/** @typedef {import("../annotations/records.js").DocumentAnnotations} DocumentAnnotations */

/**
 * What printing needs of the viewer.
 * @typedef {Object} PrintViewer
 * @property {Uint8Array|null} fileBytes
 * @property {string} fileName
 * @property {() => boolean} hasDocument
 * @property {(pageNumber: number, scale: number) => Promise<HTMLCanvasElement>} renderPageForExport
 */

/**
 * @typedef {Object} PrintOptions
 * @property {PrintViewer} viewer
 * @property {{ getAll(): DocumentAnnotations }} engine
 * @property {(visible: boolean, text?: string) => void} setLoading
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
/** Pixels per PDF point of the page images that blur patches are cut from, as for a saved copy. */
const PAGE_IMAGE_SCALE = 2;
/** The browser's print dialog may still read the frame's document for a while after it opened. */
const FRAME_LIFETIME_MS = 6000;

/**
 * The print copy of the document shown: the marked copy's bytes and the name it is offered under.
 * The bytes, records and name are taken at the start, so the copy is of one document throughout.
 * @param {Pick<PrintOptions, "viewer" | "engine">} options
 * @returns {Promise<{ bytes: Uint8Array, suggestedName: string }>}
 */
export async function generateAnnotatedPdfBytes({ viewer, engine }) {
  const bytes = viewer.fileBytes;
  if (!bytes || !globalThis.PDFLib) {
    throw new Error(NOT_LOADED);
  }
  const suggestedName = markedCopyName(viewer.fileName);
  const annotations = engine.getAll();
  const renderPageImage = async (/** @type {number} */ pageNumber) => {
    const image = await viewer.renderPageForExport(pageNumber, PAGE_IMAGE_SCALE);
    if (viewer.fileBytes !== bytes) {
      throw new Error(DOCUMENT_CHANGED);
    }
    return image;
  };
  return { bytes: await writeMarkedCopy({ bytes, annotations, renderPageImage }), suggestedName };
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
  setLoading(true, BUSY_TEXT);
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
 * The browser's print dialog for the copy, from an invisible frame that lives until a while after it
 * loaded.
 * @param {Uint8Array} bytes
 * @param {Pick<PrintOptions, "setStatus" | "showToast">} outputs
 */
function printInHiddenFrame(bytes, { setStatus, showToast }) {
  const url = URL.createObjectURL(new Blob([bytes], { type: "application/pdf" }));
  const frame = document.createElement("iframe");
  Object.assign(frame.style, { position: "fixed", right: "0", bottom: "0", width: "0", height: "0", border: "0" });
  frame.addEventListener(
    "load",
    () => {
      try {
        const view = /** @type {Window} */ (frame.contentWindow);
        view.focus();
        view.print();
        setStatus(BROWSER_READY);
      } catch (error) {
        console.error("printAnnotatedPdf", error);
        showToast(PREVIEW_FAILED);
      }
      setTimeout(() => {
        frame.remove();
        URL.revokeObjectURL(url);
      }, FRAME_LIFETIME_MS);
    },
    { once: true },
  );
  frame.src = url;
  document.body.append(frame);
}
