// The page's start: decides the mode, installs the save channels and loads the front-end modules.
import { windowOutputs } from "./chrome/window-outputs.js";
import { initializePdfSaving } from "./export/browser-save.js";
import { isDesktopRuntime } from "./platform/desktop-runtime.js";
import { renderWebDownloadOnly } from "./web-download.js";

/**
 * @typedef {Object} FrontEndModule
 * @property {string} name module path, shown when it fails
 * @property {() => Promise<unknown>} load imports the module, which sets itself up and publishes its objects
 */

/**
 * @typedef {Object} StartOptions
 * @property {readonly FrontEndModule[]} modules in load order
 * @property {string} version the version shown by the download card
 * @property {() => Promise<{ startDesktopIntegration(): Promise<void> }>} [loadDesktopBridge] imports the
 *   desktop bridge; asked only in the desktop program, after every module
 */

/** Host names on which a plain browser gets the full page (development and local use). */
const LOOPBACK_HOST_NAMES = new Set(["localhost", "127.0.0.1"]);

const START_FAILURE_LOG = "Falha ao iniciar o brisel de PDF.";
const START_FAILURE_STATUS = "Não foi possível iniciar o brisel.";

/**
 * @param {string} hostName as the browser reports it (IPv6 addresses keep their brackets)
 * @returns {boolean}
 */
function isLoopbackHost(hostName) {
  return LOOPBACK_HOST_NAMES.has(hostName);
}

/**
 * Starts the page. Settles when the download card is drawn or every module has loaded (and, in the
 * desktop program, the bridge has started); rejects on the first failure, leaving what loaded before it
 * in place.
 * @param {StartOptions} options
 * @returns {Promise<void>}
 */
export async function startApplication({ modules, version, loadDesktopBridge }) {
  const desktop = isDesktopRuntime();
  if (!desktop && !isLoopbackHost(globalThis.location.hostname)) {
    renderWebDownloadOnly(version);
    return;
  }
  if (desktop) {
    document.documentElement.classList.add("desktop-runtime");
  }
  initializePdfSaving(desktop);
  // Strictly one after another: each module may read what the ones before it published.
  for (const module of modules) {
    await module.load();
  }
  // The bridge relies on `BriselApp`, which the last module published.
  if (desktop && loadDesktopBridge) {
    const bridge = await loadDesktopBridge();
    await bridge.startDesktopIntegration();
  }
}

/**
 * Tells the developer and the user that the start stopped.
 * @param {unknown} error
 */
function reportStartFailure(error) {
  console.error(START_FAILURE_LOG, error);
  windowOutputs().setStatus(START_FAILURE_STATUS);
}

/**
 * Runs the start and reports its failure.
 * @param {StartOptions} options
 * @returns {Promise<void>}
 */
export function runStartup(options) {
  return startApplication(options).catch(reportStartFailure);
}
