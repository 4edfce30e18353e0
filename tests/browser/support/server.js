// Serves the built front-end (web/dist) and test fixtures over HTTP on the loopback host.
import { createServer } from "node:http";
import { existsSync, readFileSync, statSync } from "node:fs";
import { dirname, extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
/** The built front-end: web/dist, or the folder a parallel build was told to use. */
export const DIST = process.env.BRISEL_DIST ? resolve(process.env.BRISEL_DIST) : join(repoRoot, "web", "dist");

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".map": "application/json",
  ".wasm": "application/wasm",
  ".pdf": "application/pdf",
  ".bcmap": "application/octet-stream",
  ".pfb": "application/octet-stream",
  ".ttf": "font/ttf",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/**
 * @typedef {Object} StaticServerOptions
 * @property {string} [root] folder served at "/" (default: web/dist)
 * @property {Record<string, Buffer|string|((req: import("node:http").IncomingMessage) => {type?: string, body: Buffer|string})>} [routes]
 *   extra answers by path, e.g. a fixture page or a generated PDF
 * @property {string} [host] address to listen on (default 127.0.0.1)
 */

/**
 * Starts a static server on a free port.
 * @param {StaticServerOptions} options
 * @returns {Promise<{ url: string, port: number, close: () => Promise<void> }>}
 */
export async function startStaticServer({ root = DIST, routes = {}, host = "127.0.0.1" } = {}) {
  if (!existsSync(join(root, "index.html")) && root === DIST) {
    throw new Error(`${DIST} is missing: run \`npm run build\` first`);
  }
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    const route = routes[path];
    if (route !== undefined) {
      const answer = typeof route === "function" ? route(request) : { body: route };
      response.writeHead(200, {
        "content-type": answer.type ?? CONTENT_TYPES[extname(path)] ?? "application/octet-stream",
      });
      response.end(answer.body);
      return;
    }
    const file = resolve(root, "." + (path.endsWith("/") ? path + "index.html" : path));
    if (!(file === root || file.startsWith(root + sep)) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end("not found");
      return;
    }
    response.writeHead(200, { "content-type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(readFileSync(file));
  });
  await new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(0, host, done);
  });
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  const shownHost = host.includes(":") ? `[${host}]` : host;
  return {
    url: `http://${shownHost}:${port}/`,
    port,
    close: () => new Promise((done) => server.close(() => done())),
  };
}
