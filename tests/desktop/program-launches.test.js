// Launches of the real program: the PDF of the first launch, a later launch handing its PDF to the
// running instance, page commands over the command channel, and the ways start-up ends.
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";

import { makePdf } from "../support/pdf-fixtures.js";
import { DEFINE_TEST_INVOKE, keepHandedOverFile, recordEvents } from "./support/page.js";
import {
  delay,
  endProcessGroup,
  privateEnvironment,
  runToEnd,
  SHELL_PATH,
  ShellSession,
  spawnGroup,
  UNPARSABLE_CONTEXT_SHELL_PATH,
} from "./support/shell.js";

const TEST_TIMEOUT_MS = 120_000;
/** The names of the page's document tabs, joined by commas, as a page-side expression. */
const TAB_NAMES = `[...document.querySelectorAll(".document-tab-label")].map((label) => label.textContent).join()`;
/** A later launch only hands its arguments over; it must end well within this. */
const HAND_OVER_LIMIT_MS = 10_000;

/** A PDF header followed by bytes that differ from their neighbours, so a shifted or lost piece shows. */
function patternedPdf(size) {
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i++) {
    bytes[i] = (i * 7 + (i >>> 12)) & 0xff;
  }
  Buffer.from("%PDF-1.7\n%").copy(bytes);
  return bytes;
}

/** FNV-1a over every byte; its source also runs in the page. */
function fnv1a(bytes) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < bytes.length; i++) {
    hash = Math.imul(hash ^ bytes[i], 0x01000193) >>> 0;
  }
  return hash;
}

async function writePdf(folder, name, text) {
  const path = join(folder, name);
  writeFileSync(path, await makePdf({ text: () => text }));
  return path;
}

describe("a running instance", { timeout: TEST_TIMEOUT_MS }, () => {
  let environment;
  let session;
  let firstPdf;

  before(async () => {
    environment = privateEnvironment();
    firstPdf = await writePdf(environment.home, "inicial.pdf", "Primeiro");
    session = await ShellSession.start({ env: environment.env, args: ["--verbose", firstPdf] });
    await session.waitFor("return document.readyState === 'complete';", { what: "the page to load" });
    await session.evaluate(DEFINE_TEST_INVOKE);
  });

  after(async () => {
    await session?.close();
    environment?.dispose();
  });

  it("opens the first launch's PDF in a tab as the page starts, which empties the queue", async () => {
    await session.waitFor(`return ${TAB_NAMES} === "inicial.pdf";`, { what: "the first launch's PDF in a tab" });
    assert.equal((await session.evaluate("return testInvoke('take_pending_pdf');")).value, null);
  });

  it("receives a later launch's PDF, announced to the page, while the later launch ends with 0", async () => {
    await session.evaluate(recordEvents("pdf-open-requested"));
    const laterPdf = await writePdf(environment.home, "depois.pdf", "Segundo");
    const later = await runToEnd(["depois.pdf"], { env: environment.env, cwd: environment.home });
    assert.equal(later.status, 0, later.stderr);
    assert.ok(later.ms < HAND_OVER_LIMIT_MS, `the later launch took ${later.ms} ms`);

    const [message] = await session.waitFor("return recordedEvents.length > 0 && recordedEvents;", {
      what: "the pdf-open-requested event",
    });
    assert.equal(message.event, "pdf-open-requested");
    assert.deepEqual(message.keys, ["token", "name", "size"]);
    assert.equal(message.payload.name, "depois.pdf");

    // The page's bridge reads it at once and opens it in a tab; the entry is gone from the queue then.
    await session.waitFor(`return ${TAB_NAMES} === "inicial.pdf,depois.pdf";`, { what: "the later PDF in a tab" });
    const reread = await session.evaluate("return testInvoke('read_pending_pdf', { token: args[0] });", [
      message.payload.token,
    ]);
    assert.deepEqual([reread.ok, reread.value], [false, "A solicitação de abertura expirou."]);
    assert.ok(laterPdf.endsWith("depois.pdf"));
  });

  it("hands a large PDF over byte for byte, whole through the page's process", async () => {
    // Above the size the program holds for a direct hand-over, and a multiple of no piece size.
    const size = 20 * 1024 * 1024 + 13;
    const large = patternedPdf(size);
    writeFileSync(join(environment.home, "grande.pdf"), large);
    // The page's bridge reads it; the bytes of the file it hands to the controller are kept for the check.
    await session.evaluate(keepHandedOverFile("grande.pdf"));
    const later = await runToEnd(["grande.pdf"], { env: environment.env, cwd: environment.home });
    assert.equal(later.status, 0, later.stderr);
    await session.waitFor("return globalThis.largeHandedOver !== undefined;", {
      what: "the large PDF read by the page",
    });
    const seen = await session.evaluate(
      `const bytes = new Uint8Array(globalThis.largeHandedOver);
       return { length: bytes.length, digest: (${fnv1a})(bytes),
                direct: typeof __BRISEL_SHELL__.receiveReplyBytes === "function" };`,
    );
    assert.deepEqual(seen, { length: size, digest: fnv1a(large), direct: true });
  });

  it("rejects, with the program's message, a direct hand-over of a reply it does not hold", async () => {
    const failures = await session.evaluate(
      `const failures = [];
       for (const id of [987654321, 0, -1, 1.5, Number.NaN, "1"]) {
         failures.push(await __BRISEL_SHELL__.receiveReplyBytes(id).then(() => "resolved", (error) => error));
       }
       return failures;`,
    );
    assert.deepEqual(failures, Array(6).fill("Chamada recusada: resposta desconhecida."));
  });

  it("still ends a later launch with 0 when it names no PDF", async () => {
    const later = await runToEnd(["nada.txt"], { env: environment.env });
    assert.equal(later.status, 0, later.stderr);
  });

  it("rejects unknown commands and bad arguments with the framework's messages", async () => {
    const cases = [
      ["Take_pending_pdf", {}, /^Comando desconhecido: Take_pending_pdf\.$/],
      ["plugin:fs|read_file", { path: "/etc/hostname" }, /^Chamada recusada: /],
      ["read_pending_pdf", {}, /^Argumentos inválidos para o comando read_pending_pdf: /],
      ["read_pending_pdf", { token: 7 }, /^Argumentos inválidos para o comando read_pending_pdf: /],
    ];
    for (const [command, args, message] of cases) {
      const reply = await session.evaluate("return testInvoke(args[0], args[1]);", [command, args]);
      assert.equal(reply.ok, false, command);
      assert.match(reply.value, message, command);
    }
  });

  it("accepts a print copy's bytes as the raw body", async () => {
    const reply = await session.evaluate(`
      const bytes = new TextEncoder().encode("%PDF-1.4 impressão");
      const query = "binary=bytes&args=" + encodeURIComponent(JSON.stringify({ suggestedName: "a/b:c" }));
      const response = await fetch(__BRISEL_SHELL__.ipcBaseUrl + "open_pdf_for_print?" + query, { method: "POST", body: bytes.buffer });
      return { ok: response.ok, value: await response.json() };`);
    // No default PDF application exists under Xvfb here, so either the hand-off succeeds or it fails with
    // the message that comes after the print copy was written.
    if (reply.ok) {
      assert.deepEqual(reply.value, { status: "saved", fileName: "a-b-c.pdf" });
    } else {
      assert.equal(reply.value, "Não foi possível abrir o brisel padrão do Windows para impressão.");
    }
  });
});

describe("PDFs handed over before the page listens", { timeout: TEST_TIMEOUT_MS }, () => {
  it("opens every PDF of the first launch and of a launch during the start, in order, each in its own tab", async () => {
    const environment = privateEnvironment();
    let session;
    try {
      const first = await writePdf(environment.home, "um.pdf", "Um");
      const second = await writePdf(environment.home, "dois.pdf", "Dois");
      await writePdf(environment.home, "tres.pdf", "Três");
      session = await ShellSession.start({ env: environment.env, args: [first, second] });
      // The window exists, the page is still starting: this launch's PDF reaches the queue before or while
      // the page's bridge takes it.
      const later = await runToEnd(["tres.pdf"], { env: environment.env, cwd: environment.home });
      assert.equal(later.status, 0, later.stderr);

      await session.waitFor(`return ${TAB_NAMES} === "um.pdf,dois.pdf,tres.pdf";`, {
        what: "three tabs in order",
        timeoutMs: 60_000,
      });
      await session.evaluate(DEFINE_TEST_INVOKE);
      assert.equal(
        (await session.evaluate("return testInvoke('take_pending_pdf');")).value,
        null,
        "the queue is empty",
      );
      assert.notEqual(
        await session.evaluate("return document.getElementById('statusText').textContent;"),
        "Não foi possível iniciar o brisel.",
      );
    } finally {
      await session?.close();
      environment.dispose();
    }
  });
});

describe("start-up failures and fallbacks", { timeout: TEST_TIMEOUT_MS }, () => {
  it("ends with 101 and one line on standard error when the context cannot be built", async () => {
    const environment = privateEnvironment();
    try {
      const run = await runToEnd([], { env: environment.env, program: UNPARSABLE_CONTEXT_SHELL_PATH });
      assert.equal(run.status, 101);
      const lines = run.stderr.trimEnd().split("\n");
      assert.equal(lines.length, 1, run.stderr);
      assert.match(lines[0], /contexto gerado falhou/);
    } finally {
      environment.dispose();
    }
  });

  it("ends with 101 and the run failure's message when there is no display", async () => {
    const environment = privateEnvironment();
    const env = { ...environment.env, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(environment.home, "no-bus")}` };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    try {
      const run = await runToEnd([], { env });
      assert.equal(run.status, 101, run.stderr);
      assert.match(run.stderr, /^falha ao executar o Brisel PDF do Quenfor: /m);
    } finally {
      environment.dispose();
    }
  });

  it("runs without a session bus, warning that it cannot detect another instance", async () => {
    const environment = privateEnvironment();
    const env = { ...environment.env, DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(environment.home, "no-bus")}` };
    delete env.BRISEL_AUTOMATION;
    const { child, output } = spawnGroup(SHELL_PATH, [], { env });
    try {
      const deadline = Date.now() + 20_000;
      while (!output.stderr.includes("cannot detect another instance") && Date.now() < deadline) {
        await delay(100);
      }
      assert.match(output.stderr, /cannot detect another instance/);
      await delay(1_000);
      assert.equal(child.exitCode, null, `the program ended: ${output.stderr}`);
    } finally {
      await endProcessGroup(child);
      environment.dispose();
    }
  });
});
