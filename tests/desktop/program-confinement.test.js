// The page's process of the real program runs in WebKit's sandbox wherever bubblewrap can make its
// namespaces, and the page works in it: a PDF given at launch is opened and drawn, a large one crosses
// whole through the page extension. The command channel checks a call before it reads its body.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, readlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { makePdf } from "../support/pdf-fixtures.js";
import { DEFINE_TEST_INVOKE, keepHandedOverFile } from "./support/page.js";
import { privateEnvironment, runToEnd, ShellSession } from "./support/shell.js";
import { FIRST_PAGE_TEXT_DRAWN, SANDBOX_TRIAL } from "./support/sandbox.js";

const TEST_TIMEOUT_MS = 240_000;
/** The page's process as the system names it (command names are cut to 15 bytes). */
const PAGE_PROCESS = "WebKitWebProces";

/** Whether bubblewrap can make its namespaces and a new /proc and /dev here, as WebKit's sandbox needs. */
function sandboxCanRun() {
  const run = spawnSync(SANDBOX_TRIAL[0], SANDBOX_TRIAL.slice(1), {
    stdio: "ignore",
    timeout: 15_000,
  });
  return run.status === 0 && spawnSync("xdg-dbus-proxy", ["--help"], { stdio: "ignore" }).error === undefined;
}

/** The fields of /proc/<pid>/status as a map. */
function processStatus(pid) {
  return new Map(
    readFileSync(`/proc/${pid}/status`, "utf8")
      .trim()
      .split("\n")
      .map((line) => line.split(/:\s*/, 2)),
  );
}

describe("the page's process", { timeout: TEST_TIMEOUT_MS }, () => {
  let environment;
  let session;

  before(async () => {
    environment = privateEnvironment();
    const pdf = join(environment.home, "confinado.pdf");
    writeFileSync(pdf, await makePdf({ text: () => "Confinado" }));
    session = await ShellSession.start({ env: environment.env, args: [pdf] });
    await session.waitFor("return document.querySelectorAll('.document-tab').length === 1;", {
      what: "the launch's PDF in a tab",
      timeoutMs: 90_000,
    });
    await session.evaluate(DEFINE_TEST_INVOKE);
  });

  after(async () => {
    await session?.close();
    environment?.dispose();
  });

  it("runs in WebKit's sandbox where bubblewrap can run, and says so where it cannot", async (t) => {
    if (!sandboxCanRun()) {
      assert.match(session.log, /the page's process runs without a sandbox: /);
      t.skip("bubblewrap cannot make its namespaces here");
      return;
    }
    const pages = session.descendants().filter((process) => process.name === PAGE_PROCESS);
    assert.ok(pages.length >= 1, "the page's process is running");
    for (const { pid } of pages) {
      const status = processStatus(pid);
      assert.equal(status.get("Seccomp"), "2", "a seccomp filter is in force");
      assert.equal(status.get("NoNewPrivs"), "1");
      assert.notEqual(readlinkSync(`/proc/${pid}/ns/mnt`), readlinkSync("/proc/self/ns/mnt"), "its own mounts");
    }
    assert.doesNotMatch(session.log, /runs without a sandbox/);
  });

  it("draws the launch's PDF and takes a 100 MB PDF whole through the page extension", async () => {
    await session.waitFor(FIRST_PAGE_TEXT_DRAWN, { what: "the first page's text drawn", timeoutMs: 60_000 });
    const size = 100 * 1024 * 1024;
    const large = Buffer.alloc(size, 0x20);
    Buffer.from("%PDF-1.7\n%").copy(large);
    large.writeUInt32LE(0xdeadbeef, size - 4);
    writeFileSync(join(environment.home, "cem.pdf"), large);
    await session.evaluate(keepHandedOverFile("cem.pdf"));
    const later = await runToEnd(["cem.pdf"], { env: environment.env, cwd: environment.home });
    assert.equal(later.status, 0, later.stderr);
    await session.waitFor("return globalThis.largeHandedOver !== undefined;", {
      what: "the 100 MB PDF read by the page",
      timeoutMs: 120_000,
    });
    const seen = await session.evaluate(
      `const bytes = new DataView(globalThis.largeHandedOver);
       const length = bytes.byteLength;
       globalThis.largeHandedOver = null;
       return { length, last: bytes.getUint32(length - 4, true), direct: typeof __BRISEL_SHELL__.receiveReplyBytes === "function" };`,
    );
    assert.deepEqual(seen, { length: size, last: 0xdeadbeef, direct: true });
  });

  it("refuses a call before reading its body: an unknown command, a body over the command's limit", async () => {
    const replies = await session.evaluate(`
      const post = async (command, body) => {
        const response = await fetch(__BRISEL_SHELL__.ipcBaseUrl + command, { method: "POST", body });
        return { status: response.status, value: await response.json() };
      };
      return [
        await post("no_such_command", new Uint8Array(8 * 1024 * 1024).buffer),
        await post("take_pending_pdf", JSON.stringify({ padding: "x".repeat(70 * 1024) })),
        await post("take_pending_pdf", "{}"),
      ];`);
    assert.deepEqual(replies, [
      { status: 400, value: "Comando desconhecido: no_such_command." },
      { status: 400, value: "O conteúdo enviado ao comando take_pending_pdf excede o limite de 64 KB." },
      { status: 200, value: null },
    ]);
  });

  it("refuses calls from a frame inside the page", async () => {
    const reply = await session.evaluate(`
      const frame = document.createElement("iframe");
      document.body.append(frame);
      try {
        const response = await frame.contentWindow.fetch(__BRISEL_SHELL__.ipcBaseUrl + "take_pending_pdf", {
          method: "POST",
          body: "{}",
        });
        return { status: response.status, value: await response.json() };
      } finally {
        frame.remove();
      }`);
    assert.equal(reply.status, 400);
    assert.match(reply.value, /^Chamada recusada: /);
  });

  it("answers a preflight request without a warning", async () => {
    const status = await session.evaluate(
      `return (await fetch(__BRISEL_SHELL__.ipcBaseUrl + "take_pending_pdf", { method: "OPTIONS" })).status;`,
    );
    assert.equal(status, 204);
    assert.doesNotMatch(session.log, /CRITICAL|g_bytes_get_size/);
  });
});
