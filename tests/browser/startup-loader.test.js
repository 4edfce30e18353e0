// The module loader: strict order, each module complete before the next is asked for, and a
// failure that stops the start with the user's message while earlier modules stay published.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "./support/browser.js";
import { startStaticServer } from "./support/server.js";

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "../../web");
const TEST_TIMEOUT_MS = 120_000;

/** A page with the status line that runs the real start-up on the module addresses in its query. */
const LOADER_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><script type="module">
import { runStartup } from "/src/startup.js";
const addresses = JSON.parse(new URLSearchParams(location.search).get("modules"));
globalThis.loadLog = [];
globalThis.startDone = runStartup({
  modules: addresses.map((address) => ({ name: address, load: () => import(address) })),
  version: "0.0.0",
}).then(() => "settled");
</script></head><body><p id="statusText">Pronto.</p></body></html>`;

/** Test modules. Each logs its start and what it could see of the earlier ones. */
const TEST_MODULES = {
  // Slow on purpose: a loader that does not wait would let the next module run first.
  "/fixtures/slow-store.js": `globalThis.loadLog.push("store");
await new Promise((done) => setTimeout(done, 150));
globalThis.TestStore = { ready: true };`,
  "/fixtures/engine.js": `globalThis.loadLog.push("engine saw store " + (globalThis.TestStore?.ready === true));
globalThis.TestEngine = class {};`,
  "/fixtures/extension.js": `globalThis.loadLog.push("extension saw engine " + (typeof globalThis.TestEngine === "function"));
globalThis.TestEngine = class extends globalThis.TestEngine {};`,
  "/fixtures/throws.js": `globalThis.loadLog.push("throws");
throw new Error("módulo quebrado");`,
  "/fixtures/syntax-error.js": `globalThis.loadLog.push("never runs"); export const = 1;`,
};

const cases = [
  {
    name: "every module runs completely, in order",
    modules: ["/fixtures/slow-store.js", "/fixtures/engine.js", "/fixtures/extension.js"],
    log: ["store", "engine saw store true", "extension saw engine true"],
    failed: false,
  },
  {
    name: "a module that throws stops the start; earlier objects stay, later modules are never requested",
    modules: ["/fixtures/slow-store.js", "/fixtures/throws.js", "/fixtures/engine.js"],
    log: ["store", "throws"],
    failed: true,
  },
  {
    name: "a module that cannot be fetched stops the start",
    modules: ["/fixtures/slow-store.js", "/fixtures/missing.js", "/fixtures/engine.js"],
    log: ["store"],
    failed: true,
  },
  {
    name: "a module that does not parse stops the start",
    modules: ["/fixtures/syntax-error.js", "/fixtures/engine.js"],
    log: [],
    failed: true,
  },
];

describe("front-end module loader", () => {
  test("loads in order and stops at the first failure", { timeout: TEST_TIMEOUT_MS }, async () => {
    const routes = { "/loader.html": () => ({ type: "text/html; charset=utf-8", body: LOADER_PAGE }) };
    for (const [path, source] of Object.entries(TEST_MODULES)) {
      routes[path] = () => ({ type: "text/javascript; charset=utf-8", body: source });
    }
    // The server serves the source tree, so the real start-up module runs unbundled.
    const server = await startStaticServer({ root: webRoot, routes });
    const browser = await launchBrowser();
    try {
      for (const { name, modules, log, failed } of cases) {
        const page = await browser.newPage();
        const requested = [];
        const consoleErrors = [];
        page.on("request", (request) => requested.push(new URL(request.url()).pathname));
        page.on("console", (message) => message.type() === "error" && consoleErrors.push(message.text()));
        await page.goto(`${server.url}loader.html?modules=${encodeURIComponent(JSON.stringify(modules))}`);
        const outcome = await page.evaluate(async () => ({
          settled: await globalThis.startDone,
          log: globalThis.loadLog,
          status: document.getElementById("statusText").textContent,
          store: globalThis.TestStore?.ready ?? null,
        }));
        assert.equal(outcome.settled, "settled", name);
        assert.deepEqual(outcome.log, log, name);
        assert.equal(outcome.status, failed ? "Não foi possível iniciar o brisel." : "Pronto.", name);
        assert.equal(outcome.store, modules[0] === "/fixtures/slow-store.js" ? true : null, name);
        const startFailures = consoleErrors.filter((text) => text.startsWith("Falha ao iniciar o brisel de PDF."));
        assert.equal(startFailures.length, failed ? 1 : 0, name);
        if (failed) {
          assert.ok(!requested.includes("/fixtures/engine.js"), `${name}: a later module was requested`);
        }
        await page.close();
      }
    } finally {
      await browser.close();
      await server.close();
    }
  });
});
