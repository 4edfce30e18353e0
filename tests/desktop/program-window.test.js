// The real program under Xvfb: its window, the page served from the compiled asset table, the policy
// it carries, and the refusal of foreign addresses.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import { privateEnvironment, runTool, searchWindows, ShellSession } from "./support/shell.js";

const TEST_TIMEOUT_MS = 90_000;

/** @param {string} title */
function windowIdsByTitle(title) {
  return searchWindows("--name", `^${title}$`);
}

describe("the program's window and page", { timeout: TEST_TIMEOUT_MS }, () => {
  let session;
  let environment;

  before(async () => {
    environment = privateEnvironment();
    session = await ShellSession.start({ env: environment.env });
    await session.waitFor("return document.readyState === 'complete';", { what: "the page to load" });
  });

  after(async () => {
    await session?.close();
    environment?.dispose();
  });

  it("opens one window titled for the product at 1280 x 820 with a 900 x 600 minimum", async () => {
    const ids = windowIdsByTitle("Brisel PDF - Quenfor");
    assert.equal(ids.length, 1, "exactly one window with the product's title");
    const geometry = runTool("xdotool", ["getwindowgeometry", ids[0]]);
    assert.match(geometry, /Geometry: 1280x820/);
    const hints = runTool("xprop", ["-id", ids[0], "WM_NORMAL_HINTS"]);
    assert.match(hints, /minimum size: 900 by 600/);
    const rect = await session.windowRect();
    assert.deepEqual([rect.width, rect.height], [1280, 820]);
  });

  it("serves the index page from its own scheme with the bridge object and the completed policy", async () => {
    const page = await session.evaluate(`
      const response = await fetch("/", { cache: "no-store" });
      const scripts = performance.getEntriesByType("resource").map((entry) => entry.name);
      return {
        href: location.href,
        bridge: typeof globalThis.__BRISEL_SHELL__,
        policy: response.headers.get("content-security-policy"),
        contentType: response.headers.get("content-type"),
        moduleType: (await fetch(document.querySelector("script[type=module]").src)).headers.get("content-type"),
        scripts,
      };`);
    assert.equal(page.href, "brisel://localhost/index.html");
    assert.equal(page.bridge, "object");
    assert.equal(page.contentType, "text/html");
    assert.equal(page.moduleType, "text/javascript");
    const scriptSrc = page.policy.split("; ").find((directive) => directive.startsWith("script-src "));
    assert.match(scriptSrc, /^script-src 'self' 'wasm-unsafe-eval'( 'sha256-[A-Za-z0-9+/]{43}=')+$/);
    const connectSrc = page.policy.split("; ").find((directive) => directive.startsWith("connect-src "));
    assert.equal(connectSrc, "connect-src 'self' ipc: http://ipc.localhost", "no socket to a local port");
  });

  it("runs PDF.js text extraction in the engine", async () => {
    const { makePdf } = await import("../support/pdf-fixtures.js");
    const bytes = Array.from(await makePdf({ text: () => "Texto extraído no programa" }));
    const text = await session.evaluate(
      `const [bytes] = args;
       const loading = globalThis.pdfjsLib.getDocument({ data: new Uint8Array(bytes) });
       const pdf = await loading.promise;
       const content = await (await pdf.getPage(1)).getTextContent();
       await loading.destroy();
       return content.items.map((item) => item.str).join("");`,
      [bytes],
    );
    assert.equal(text, "Texto extraído no programa");
  });

  it("refuses to navigate the main view to any other address", async () => {
    for (const address of ["https://example.org/", "file:///etc/hostname", "data:text/html,x"]) {
      await session.evaluate(`location.href = ${JSON.stringify(address)}; return true;`);
      await new Promise((done) => setTimeout(done, 500));
      assert.equal(await session.evaluate("return location.href;"), "brisel://localhost/index.html", address);
    }
  });
});
