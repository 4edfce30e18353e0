import { createHash } from "node:crypto";
import { cpSync, createReadStream, existsSync, readFileSync } from "node:fs";
import { dirname, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

const webRoot = dirname(fileURLToPath(import.meta.url));
const pdfjsRoot = resolve(webRoot, "../node_modules/pdfjs-dist");

/** The version the build carries; the desktop configuration holds the same value. */
export const APP_VERSION = "2.2.3";

/** PDF.js resources that its worker fetches at run time: WebAssembly image decoders,
 * character maps and the standard fonts. They are copied verbatim beside the page. */
const PDFJS_RESOURCE_FOLDERS = ["wasm", "cmaps", "standard_fonts"];

function copyPdfjsResources() {
  return {
    name: "copy-pdfjs-resources",
    writeBundle(options) {
      for (const folder of PDFJS_RESOURCE_FOLDERS) {
        cpSync(resolve(pdfjsRoot, folder), resolve(options.dir, "pdfjs", folder), { recursive: true });
      }
    },
    configureServer(server) {
      for (const folder of PDFJS_RESOURCE_FOLDERS) {
        const folderRoot = resolve(pdfjsRoot, folder);
        server.middlewares.use(`/pdfjs/${folder}/`, (request, response, next) => {
          const file = resolve(folderRoot, decodeURIComponent(request.url.split("?")[0].slice(1)));
          if (!file.startsWith(folderRoot + sep) || !existsSync(file)) {
            next();
            return;
          }
          createReadStream(file).pipe(response);
        });
      }
    },
  };
}

/**
 * A page opened from a local file runs no module script (browsers refuse them there), yet it must show
 * the download card like any public host. The card's module, which imports nothing, is therefore also
 * shipped as a classic script that draws the card on such a page and does nothing elsewhere. A file of
 * its own rather than inline code: the web host's policy admits scripts of the page's origin only.
 */
function localFileDownloadCard() {
  let fileName = "";
  return {
    name: "local-file-download-card",
    apply: "build",
    buildStart() {
      const card = readFileSync(resolve(webRoot, "src/web-download.js"), "utf8").replace(/^export /gm, "");
      const source =
        `"use strict";\n(() => {\n${card}\n` +
        `if (location.protocol === "file:") {\n  renderWebDownloadOnly(${JSON.stringify(APP_VERSION)});\n}\n})();\n`;
      const digest = createHash("sha256").update(source).digest("hex").slice(0, 8);
      fileName = `assets/local-file-card-${digest}.js`;
      this.emitFile({ type: "asset", fileName, source });
    },
    transformIndexHtml() {
      // Deferred: it runs once the markup it replaces has been read.
      return [{ tag: "script", attrs: { defer: true, src: `./${fileName}` }, injectTo: "head" }];
    },
  };
}

export default defineConfig({
  root: webRoot,
  base: "./",
  define: { __APP_VERSION__: JSON.stringify(APP_VERSION) },
  server: { host: "127.0.0.1", port: 8765, strictPort: true },
  preview: { host: "127.0.0.1", port: 8765, strictPort: true },
  build: {
    // BRISEL_DIST lets parallel builds (several people or CI jobs) keep separate outputs.
    outDir: process.env.BRISEL_DIST ? resolve(process.env.BRISEL_DIST) : resolve(webRoot, "dist"),
    emptyOutDir: true,
    sourcemap: true,
    target: "es2022",
    chunkSizeWarningLimit: 4096,
  },
  plugins: [copyPdfjsResources(), localFileDownloadCard()],
});
