// The header rules that travel with the build for a public web host, and the download card
// working under them (its security policy must not block the card's own script or styles).
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { collectPageErrors, launchBrowser } from "./support/browser.js";
import { DIST, startStaticServer } from "./support/server.js";

const TEST_TIMEOUT_MS = 120_000;
/** A loaded machine can take a while to parse and run the page's scripts. */
const START_TIMEOUT_MS = 60_000;

/**
 * Parses a static host's header file: a path pattern line, then indented "Name: value" lines.
 * @param {string} text
 * @returns {{ pattern: string, headers: [string, string][] }[]}
 */
function parseHeaderRules(text) {
  const rules = [];
  for (const line of text.split("\n")) {
    if (!line.trim()) {
      continue;
    }
    if (!/^\s/.test(line)) {
      rules.push({ pattern: line.trim(), headers: [] });
      continue;
    }
    const separator = line.indexOf(":");
    rules.at(-1).headers.push([line.slice(0, separator).trim(), line.slice(separator + 1).trim()]);
  }
  return rules;
}

/** Headers of every rule whose pattern ("/prefix/*") matches the path. */
function headersFor(rules, path) {
  const matching = rules.filter(({ pattern }) => path.startsWith(pattern.replace(/\*$/, "")));
  return Object.fromEntries(matching.flatMap(({ headers }) => headers));
}

describe("public web host header rules", () => {
  test("the build carries the rules, and the download card runs under them", { timeout: TEST_TIMEOUT_MS }, async () => {
    const rules = parseHeaderRules(await readFile(join(DIST, "_headers"), "utf8"));
    assert.deepEqual(
      rules.map(({ pattern }) => pattern),
      ["/*", "/assets/*", "/updates/*"],
    );
    const pageHeaders = headersFor(rules, "/index.html");
    assert.equal(pageHeaders["X-Frame-Options"], "DENY");
    assert.match(pageHeaders["Content-Security-Policy"], /script-src 'self' 'wasm-unsafe-eval'/);
    assert.equal(headersFor(rules, "/assets/x.js")["Cache-Control"], "public, max-age=31536000, immutable");
    assert.equal(headersFor(rules, "/updates/latest.json")["Cache-Control"], "no-store");

    const server = await startStaticServer({ host: "127.0.0.2" });
    const browser = await launchBrowser();
    try {
      const page = await browser.newPage();
      const errors = collectPageErrors(page);
      await page.route("**/*", async (route) => {
        const response = await route.fetch();
        const path = new URL(route.request().url()).pathname;
        await route.fulfill({ response, headers: { ...response.headers(), ...headersFor(rules, path) } });
      });
      await page.goto(server.url);
      await page.waitForFunction(() => document.title === "Brisel PDF Quenfor - Download", null, {
        timeout: START_TIMEOUT_MS,
      });
      const look = await page.evaluate(() => {
        const region = getComputedStyle(document.querySelector("main"));
        return {
          display: region.display,
          padding: region.padding,
          link: getComputedStyle(document.querySelector("a")).height,
        };
      });
      assert.deepEqual(look, { display: "grid", padding: "24px", link: "46px" });
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
      await server.close();
    }
  });
});
