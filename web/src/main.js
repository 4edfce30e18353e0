// Page entry: publishes the PDF libraries, then starts the front-end.
//
// Where front-end code goes (web/src; the style sheet is web/styles/):
// - viewer/: the page view: opening a PDF's bytes, page layout and rendering, text and link layers,
//   zoom, and the identity that recognises a document.
// - engine/: the annotation engine: records, history, geometry, hit tests, tools and pointer input.
//   mark-types.js is the table of record types; each mark family has a sub-folder whose module holds
//   its whole entry (strokes/ for the pen, lines/, shapes/, text-highlights/, comments/,
//   highlighter/, blur/), eraser/ the eraser; drafts/ keeps records across restarts.
// - document/: the controller over open documents: tabs, change tracking, unsaved-changes dialog, the
//   draft autosave, and the wiring of the window's controls to the one engine and viewer.
// - chrome/: the window's controls: tool strip, palette and menus, dialogs, comment panel, selection
//   toolbar, keyboard map and the shared outputs.
// - export/: what leaves the page: the marked copy and its writer, printing, comments as text, and
//   the browser's save channels.
// - platform/: the desktop program's side: its page interface and bridge.
// This folder itself holds only the entry, the start-up and the public web host's download card.
import * as PDFLib from "pdf-lib";
import * as pdfjsLib from "pdfjs-dist";
import pdfWorkerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import "pdfjs-dist/web/pdf_viewer.css";
import "../styles/styles.css";
import { runStartup } from "./startup.js";

/**
 * Front-end modules in load order. Each extends or reads what the earlier ones published, so the
 * order is fixed: draft store, tool menus, engine, viewer, blur core, highlighter core, blur menu,
 * highlighter menu, marked-copy writer, application controller.
 * @type {import("./startup.js").FrontEndModule[]}
 */
const FRONT_END_MODULES = [
  { name: "src/annotations/storage", load: () => import("./platform/publish-draft-store.js") },
  { name: "src/ui/tool-menu-controller", load: () => import("./chrome/tool-menu-controller.js") },
  { name: "assets/js/annotations", load: () => import("./engine/annotation-engine.js") },
  { name: "assets/js/pdf-viewer", load: () => import("./viewer/pdf-viewer.js") },
  { name: "assets/js/blur-core", load: () => import("./engine/blur/blur-extension.js") },
  { name: "assets/js/highlight-core", load: () => import("./engine/highlighter/highlighter-extension.js") },
  { name: "assets/js/blur-ui", load: () => import("./chrome/blur-menu.js") },
  { name: "assets/js/highlight-ui", load: () => import("./chrome/highlighter-menu.js") },
  { name: "assets/js/blur-export", load: () => import("./export/pdf-exporter.js") },
  { name: "assets/js/app", load: () => import("./document/brisel-app.js") },
];

globalThis.pdfjsLib = pdfjsLib;
globalThis.PDFLib = PDFLib;
// The worker is emitted beside this script; its address resolves against this module's own.
pdfjsLib.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;

runStartup({
  modules: FRONT_END_MODULES,
  version: __APP_VERSION__,
  // Imported only in the desktop program: the bridge's code never loads in a browser.
  loadDesktopBridge: () => import("./platform/desktop-bridge.js"),
});
