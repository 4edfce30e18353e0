// Links of a PDF in the real program: a clicked web or mail link reaches the system's default program
// for its scheme, with the address as one argument, while the program's view stays on its page and
// opens no window; any other link stays blocked. The system's default program is a stand-in recorder,
// made the default through the private XDG folders of the test, so the program's own path is unchanged.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { makeLinkedPdf } from "../support/pdf-fixtures.js";
import { delay, privateEnvironment, ShellSession } from "./support/shell.js";

const TEST_TIMEOUT_MS = 180_000;
// "&" and ";" would split a shell command: the address must reach the program whole.
const WEB_ADDRESS = "https://links.example.test/pagina?a=1&b=2;c";
const MAIL_ADDRESS = "mailto:pessoa@example.test?subject=Ol%C3%A1";
const LINK = '.pdf-page[data-page-number="1"] .pdf-link-hitbox';

/**
 * Makes a recorder the user's default program for http, https and mailto in the private folders.
 * @param {NodeJS.ProcessEnv} env the private environment
 * @param {string} home its folder
 * @returns {string} the file where each launch writes its arguments as one JSON line
 */
function installStandInOpener(env, home) {
  const log = join(home, "opened.jsonl");
  const recorder = join(home, "record-open.mjs");
  writeFileSync(
    recorder,
    `import { appendFileSync } from "node:fs";\nappendFileSync(${JSON.stringify(log)}, JSON.stringify(process.argv.slice(2)) + "\\n");\n` +
      `appendFileSync(${JSON.stringify(log + ".env")}, JSON.stringify(process.env) + "\\n");\n`,
  );
  const schemes = ["http", "https", "mailto"].map((scheme) => `x-scheme-handler/${scheme}`);
  const applications = join(env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "brisel-test-opener.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=Stand-in opener",
      `Exec="${process.execPath}" "${recorder}" %u`,
      `MimeType=${schemes.join(";")};`,
      "NoDisplay=true",
      "",
    ].join("\n"),
  );
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(env.XDG_CONFIG_HOME, "mimeapps.list"),
    ["[Default Applications]", ...schemes.map((type) => `${type}=brisel-test-opener.desktop`), ""].join("\n"),
  );
  return log;
}

/** @param {string} log @returns {string[][]} the arguments of each launch so far */
function launches(log) {
  return existsSync(log)
    ? readFileSync(log, "utf8")
        .trim()
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line))
    : [];
}

async function waitForLaunches(log, count) {
  const deadline = Date.now() + 20_000;
  while (launches(log).length < count && Date.now() < deadline) {
    await delay(100);
  }
  return launches(log);
}

describe("links in the program", { timeout: TEST_TIMEOUT_MS }, () => {
  let environment;
  let session;
  let log;
  let pageAddress;

  before(async () => {
    environment = privateEnvironment();
    // The user set no drawing switch of their own.
    delete environment.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING;
    log = installStandInOpener(environment.env, environment.home);
    const pdf = join(environment.home, "links.pdf");
    writeFileSync(
      pdf,
      await makeLinkedPdf({
        pages: [{}, {}],
        links: [
          { page: 1, rect: [60, 700, 360, 740], uri: WEB_ADDRESS },
          { page: 1, rect: [60, 640, 360, 680], uri: MAIL_ADDRESS },
          { page: 1, rect: [60, 580, 360, 620], uri: "file:///etc/hostname" },
        ],
      }),
    );
    session = await ShellSession.start({ env: environment.env, args: [pdf] });
    await session.waitFor(`return document.querySelectorAll(${JSON.stringify(LINK)}).length === 3;`, {
      what: "the PDF's links",
      timeoutMs: 90_000,
    });
    pageAddress = await session.evaluate("return location.href;");
  });

  after(async () => {
    await session?.close();
    environment?.dispose();
  });

  const stays = async () => {
    assert.equal(await session.evaluate("return location.href;"), pageAddress, "the view stays on its page");
    assert.equal((await session.windowHandles()).length, 1, "no window was opened");
    assert.equal(await session.evaluate("return document.querySelectorAll('.document-tab').length;"), 1);
  };

  it("hands a clicked web link to the system's browser", async () => {
    await session.click(LINK, 0);
    assert.deepEqual(await waitForLaunches(log, 1), [[WEB_ADDRESS]]);
    await stays();
  });

  it("hands a clicked mail link to the system's mail program", async () => {
    await session.click(LINK, 1);
    assert.deepEqual((await waitForLaunches(log, 2)).at(-1), [MAIL_ADDRESS]);
    await stays();
  });

  it("launches with the user's environment, without the drawing switch the program set for WebKit", async () => {
    const environments = readFileSync(`${log}.env`, "utf8")
      .trim()
      .split("\n")
      .map((line) => JSON.parse(line));
    assert.ok(environments.length >= 1);
    const pageProcess = session.descendants().find((process) => process.name === "WebKitWebProces");
    assert.ok(pageProcess, "the page's process is running");
    const pageEnvironment = readFileSync(`/proc/${pageProcess.pid}/environ`, "utf8").split("\0");
    // Where the program set the switch for its own drawing (a software renderer here), WebKit has it...
    if (pageEnvironment.includes("WEBKIT_SKIA_ENABLE_CPU_RENDERING=1")) {
      // ...and the programs it launches do not.
      for (const launched of environments) {
        assert.equal(launched.WEBKIT_SKIA_ENABLE_CPU_RENDERING, undefined);
        assert.equal(launched.XDG_CONFIG_HOME, environment.env.XDG_CONFIG_HOME, "the user's environment");
      }
    }
  });

  it("keeps other links blocked, with the notice, and launches nothing", async () => {
    await session.click(LINK, 2);
    await session.waitFor(
      "return document.getElementById('toast').textContent === 'Link bloqueado por segurança. Somente http, https e mailto são permitidos.';",
      { what: "the blocked-link notice" },
    );
    // A page script cannot reach the system's programs either: only a link the user clicked can.
    await session.evaluate(
      `window.open(${JSON.stringify(WEB_ADDRESS)}); location.href = ${JSON.stringify(WEB_ADDRESS)}; return true;`,
    );
    await delay(1_000);
    assert.equal(launches(log).length, 2);
    await stays();
  });
});
