// Page entry: publishes the PDF libraries, then starts the front-end.
import * as PDFLib from "pdf-lib";
import * as pdfjsLib from "pdfjs-dist";
import pdfWorkerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import "pdfjs-dist/web/pdf_viewer.css";
import "../assets/css/styles.css";
import { runStartup } from "./startup.js";

/**
 * Front-end modules in load order. Each extends or reads what the earlier ones published, so the
 * order is fixed: draft store, tool menus, engine, viewer, blur core, highlighter core, blur menu,
 * highlighter menu, marked-copy writer, application controller.
 * @type {import("./startup.js").FrontEndModule[]}
 */
const FRONT_END_MODULES = [
  { name: "src/annotations/storage", load: () => import("./annotations/storage.js") },
  { name: "src/ui/tool-menu-controller", load: () => import("./ui/tool-menu-controller.js") },
  { name: "assets/js/annotations", load: () => import("../assets/js/annotations.js") },
  { name: "assets/js/pdf-viewer", load: () => import("../assets/js/pdf-viewer.js") },
  { name: "assets/js/blur-core", load: () => import("../assets/js/blur-core.js") },
  { name: "assets/js/highlight-core", load: () => import("../assets/js/highlight-core.js") },
  { name: "assets/js/blur-ui", load: () => import("../assets/js/blur-ui.js") },
  { name: "assets/js/highlight-ui", load: () => import("../assets/js/highlight-ui.js") },
  { name: "assets/js/blur-export", load: () => import("../assets/js/blur-export.js") },
  { name: "assets/js/app", load: () => import("../assets/js/app.js") },
];

globalThis.pdfjsLib = pdfjsLib;
globalThis.PDFLib = PDFLib;
// The worker is emitted beside this script; its address resolves against this module's own.
pdfjsLib.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;

runStartup({
  modules: FRONT_END_MODULES,
  version: __APP_VERSION__,
  // Imported only in the desktop program: the bridge's code never loads in a browser.
  loadDesktopBridge: () => import("./platform/desktop.js"),
});
