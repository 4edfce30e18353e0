/**
 * The page's side of the desktop program, loaded only there, after the controller: native save dialogs
 * in place of downloads, the print hand-off, no reload keys, a guard on closing the window, the PDFs
 * that the system hands to the program, and the prompt for updates.
 */
import { windowOutputs } from "../chrome/window-outputs.js";
import { isReloadShortcut } from "./reload-shortcut.js";
import { destroyWindow, invoke, listen, onCloseRequested } from "./shell.js";

/** @typedef {import("../export/browser-save.js").PdfSaveResult} PdfSaveResult */

/**
 * A PDF handed over by the system and waiting in the program's queue.
 * @typedef {Object} PendingPdf
 * @property {string} token
 * @property {string} name
 * @property {number} size
 */

/**
 * The update service's offer: `rid` names the handle the service keeps, `version` the version offered.
 * @typedef {{ rid: number, version: string }} UpdateOffer
 */

/** Platform service commands the page uses. */
export const SERVICE_COMMANDS = Object.freeze({
  saveDialog: "plugin:dialog|save",
  writeFile: "plugin:fs|write_file",
  checkUpdate: "plugin:updater|check",
  downloadAndInstall: "plugin:updater|download_and_install",
  closeResource: "plugin:resources|close",
});

const PDF_DIALOG = Object.freeze({
  title: "Salvar cópia marcada",
  filters: [{ name: "Documento PDF", extensions: ["pdf"] }],
});
const TEXT_DIALOG = Object.freeze({
  title: "Exportar comentários",
  filters: [{ name: "Arquivo de texto", extensions: ["txt"] }],
});

const PDF_OPEN_REQUESTED = "pdf-open-requested";
const PENDING_OPEN_FAILED = "Falha ao abrir o PDF solicitado pelo Windows.";
const UPDATE_FAILED = "A verificação de atualizações não pôde ser concluída.";
const UPDATE_DOWNLOADING = "Baixando atualização segura…";
/**
 * The program starts the page again when its process ended (a crash, the system out of memory) and marks
 * such a start in the page's address; the documents that were open are gone from the tabs, their drafts
 * are not.
 */
const RESTARTED_PAGE_QUERY = "page-restarted";
const PAGE_RESTARTED =
  "A página parou de funcionar e foi reiniciada; as marcas salvas voltam ao abrir o documento de novo.";
/** The update check waits until the start has settled, so it never competes with the first open. */
const UPDATE_CHECK_DELAY_MS = 3000;
/** How long the update service may take to answer whether an update exists. */
const UPDATE_CHECK_TIMEOUT_MS = 15_000;

/**
 * The display name of a written file: the chosen path's last component, after the last "/" or "\",
 * or the suggested name when that component is empty.
 * @param {string} path
 * @param {string} suggestedName
 * @returns {string}
 */
export function savedFileName(path, suggestedName) {
  const name = String(path).split(/[/\\]/).pop();
  return name || suggestedName;
}

/**
 * The confirmation text of an update offer.
 * @param {string} version
 * @returns {string}
 */
export function updatePromptText(version) {
  return (
    `A versão ${version} do Brisel PDF está disponível.\n\n` +
    "Escolha OK para baixar agora e reiniciar depois.\n" +
    "Escolha Cancelar para lembrar na próxima abertura."
  );
}

/**
 * Asks for a place with the native save dialog and writes the bytes there as the whole file.
 * @param {Uint8Array} bytes
 * @param {string} suggestedName offered unchanged: the writers derive it from a file name of the system
 * @param {{ title: string, filters: Array<{ name: string, extensions: string[] }> }} dialog
 * @returns {Promise<PdfSaveResult>}
 */
async function saveToSelectedPath(bytes, suggestedName, { title, filters }) {
  const path = await invoke(SERVICE_COMMANDS.saveDialog, { title, defaultPath: suggestedName, filters });
  if (typeof path !== "string" || path === "") {
    return { status: "cancelled" };
  }
  // The bytes travel as the request's raw body.
  await invoke(SERVICE_COMMANDS.writeFile, { path, data: bytes });
  return { status: "saved", fileName: savedFileName(path, suggestedName) };
}

/**
 * @param {Uint8Array} bytes
 * @param {string} suggestedName
 * @returns {Promise<PdfSaveResult>}
 */
export function savePdfToSelectedPath(bytes, suggestedName) {
  return saveToSelectedPath(bytes, suggestedName, PDF_DIALOG);
}

/**
 * Text is written as UTF-8 after a byte-order mark, so Windows editors pick the right encoding.
 * @param {string} text
 * @param {string} suggestedName
 * @returns {Promise<PdfSaveResult>}
 */
export function saveTextToSelectedPath(text, suggestedName) {
  return saveToSelectedPath(new TextEncoder().encode(`\uFEFF${text}`), suggestedName, TEXT_DIALOG);
}

/**
 * Hands a print copy to the program, which opens it in the system's PDF application.
 * @param {Uint8Array} bytes
 * @param {string} suggestedName
 * @returns {Promise<PdfSaveResult>}
 */
async function openForPrint(bytes, suggestedName) {
  return /** @type {PdfSaveResult} */ (await invoke("open_pdf_for_print", { bytes, suggestedName }));
}

/** Reload keys do nothing: the page's state lives in memory, and a reload would drop every open tab. */
function installReloadBlock() {
  globalThis.addEventListener(
    "keydown",
    (event) => {
      if (isReloadShortcut(event)) {
        event.preventDefault();
        event.stopImmediatePropagation();
      }
    },
    { capture: true },
  );
}

/**
 * A close of the window with changes not saved as a copy waits for the user's decision on each
 * changed tab; the request is held at once, before anything is awaited.
 * @param {{ preventDefault(): void }} request
 */
async function guardClose(request) {
  const app = globalThis.BriselApp;
  if (!app.hasUnexportedChanges()) {
    return;
  }
  request.preventDefault();
  if (await app.resolveUnsavedChanges()) {
    await destroyWindow();
  }
}

/**
 * A handed-over PDF as a file whose bytes are already in the page: reading it answers them as they are.
 * A file made the usual way would copy them into the engine's blob store and back again on every read
 * (for a 100 MB scan, seconds of the web process). The viewer reads `arrayBuffer()` and `size`; the other
 * readers answer the same bytes through a blob made only when asked.
 */
class ReceivedPdfFile extends File {
  /** @type {ArrayBuffer} */
  #bytes;

  /**
   * @param {ArrayBuffer} bytes
   * @param {string} name
   */
  constructor(bytes, name) {
    super([], name, { type: "application/pdf", lastModified: Date.now() });
    this.#bytes = bytes;
  }

  get size() {
    return this.#bytes.byteLength;
  }

  arrayBuffer() {
    return Promise.resolve(this.#bytes);
  }

  slice(start, end, contentType) {
    return new Blob([this.#bytes]).slice(start, end, contentType);
  }

  stream() {
    return new Blob([this.#bytes]).stream();
  }

  text() {
    return new Blob([this.#bytes]).text();
  }
}

/**
 * Fetches one handed-over PDF from the program and opens it like a chosen file.
 * @param {PendingPdf} pending
 * @returns {Promise<void>}
 */
export async function openPendingPdf(pending) {
  const bytes = /** @type {ArrayBuffer} */ (await invoke("read_pending_pdf", { token: pending.token }));
  await globalThis.BriselApp.openFile(new ReceivedPdfFile(bytes, pending.name));
}

/**
 * Opens the PDFs waiting in the program's queue, oldest first, one at a time, until the queue is empty.
 * Every notice and the start lead here, so a PDF is read by one path only, whatever the order in which
 * the notices, the subscription and the start's take came; and the tabs follow the order of hand-over.
 */
class PendingPdfIntake {
  /** Tokens taken in this page: each is read once, whoever asked. @type {Set<string>} */
  #taken = new Set();
  /** @type {Promise<unknown[]>|null} */
  #draining = null;
  #again = false;

  /**
   * Takes and opens until the queue is empty; a request while a run goes on makes that run go round
   * once more, so a PDF queued after its last take is not left behind.
   * @returns {Promise<unknown[]>} the failures of this run, each already written to the console
   */
  drain() {
    this.#again = true;
    this.#draining ??= this.#run().finally(() => {
      this.#draining = null;
    });
    return this.#draining;
  }

  async #run() {
    const failures = [];
    while (this.#again) {
      this.#again = false;
      for (;;) {
        const pending = /** @type {PendingPdf|null} */ (await invoke("take_pending_pdf"));
        // A token taken before and still at the front failed in a way that left it queued: reading it
        // again would fail the same way.
        if (!pending || this.#taken.has(pending.token)) {
          break;
        }
        this.#taken.add(pending.token);
        try {
          await openPendingPdf(pending);
        } catch (error) {
          console.error(PENDING_OPEN_FAILED, error);
          failures.push(error);
        }
      }
    }
    return failures;
  }
}

/**
 * Offers a newer version when the update service finds one; declining forgets the offer until the
 * next start. An accepted update that fails to download, verify or start its installer ends with the
 * failure text in the status line, and rejects.
 * @returns {Promise<void>}
 */
export async function checkForUpdates() {
  const update = /** @type {UpdateOffer|null} */ (
    await invoke(SERVICE_COMMANDS.checkUpdate, { timeout: UPDATE_CHECK_TIMEOUT_MS })
  );
  if (!update) {
    return;
  }
  if (!globalThis.confirm(updatePromptText(update.version))) {
    await invoke(SERVICE_COMMANDS.closeResource, { rid: update.rid });
    return;
  }
  windowOutputs().setStatus(UPDATE_DOWNLOADING);
  try {
    // On success the installer starts and the program ends: this never answers.
    await invoke(SERVICE_COMMANDS.downloadAndInstall, { rid: update.rid });
  } catch (error) {
    // The download, its signature or the installer's start failed: the status line must not keep
    // saying that a download goes on.
    windowOutputs().setStatus(UPDATE_FAILED);
    throw error;
  }
}

/**
 * Connects the page to the desktop program. Settles when every listener is in place and the PDFs waiting
 * in the program's queue (those handed over with the first launch, and any handed over meanwhile) have
 * been opened; the update check is then scheduled. Rejects when a subscription, the take or an open of
 * those PDFs fails; what was installed before stays in force and the queue is still emptied.
 * @returns {Promise<void>}
 */
export async function startDesktopIntegration() {
  globalThis.BriselPdfSave = { save: savePdfToSelectedPath };
  globalThis.BriselTextSave = { save: saveTextToSelectedPath };
  globalThis.BriselDesktopPrint = { open: openForPrint };
  installReloadBlock();
  await onCloseRequested(guardClose);
  const intake = new PendingPdfIntake();
  await listen(PDF_OPEN_REQUESTED, () => {
    intake.drain().catch((error) => console.error(PENDING_OPEN_FAILED, error));
  });
  const [failure] = await intake.drain();
  if (new URLSearchParams(globalThis.location.search).has(RESTARTED_PAGE_QUERY)) {
    windowOutputs().setStatus(PAGE_RESTARTED);
    windowOutputs().showToast(PAGE_RESTARTED);
  }
  if (failure !== undefined) {
    throw failure;
  }
  setTimeout(() => {
    checkForUpdates().catch((error) => console.warn(UPDATE_FAILED, error));
  }, UPDATE_CHECK_DELAY_MS);
}
