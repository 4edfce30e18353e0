// Desktop program figures, printed as a table. Run under a display and a private session bus:
//   xvfb-run -a dbus-run-session -- node bench/desktop-start.mjs [--shell build/shell] [--dist web/dist]
// - cold start to the welcome page (its load event end; WebKitGTK exposes no paint timing), beside a bare
//   WebKitGTK window loading the same built page from disk, in the same run;
// - cold start to the first rendered page of a PDF given on the command line (the page takes and reads the
//   PDF the way the desktop bridge does, then opens it through BriselApp);
// - moving a 100 MB PDF from read_pending_pdf into the page;
// - the executable's size;
// - the candidate channels for bytes between shell and page, timed in the bare window (one custom-scheme
//   response, the same bytes as 8 responses side by side, a request body, script messages with base64).
import { execFileSync, spawn } from "node:child_process";
import { statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";

import { makePdf } from "../tests/support/pdf-fixtures.js";
import { DEFINE_TEST_INVOKE } from "../tests/desktop/support/page.js";
import { ShellSession, privateEnvironment } from "../tests/desktop/support/shell.js";

const REPO_ROOT = resolve(import.meta.dirname, "..");
const { values: options } = parseArgs({
  options: {
    shell: { type: "string", default: join(REPO_ROOT, "build/shell") },
    dist: { type: "string", default: join(REPO_ROOT, "web/dist") },
    runs: { type: "string", default: "3" },
  },
});
const PROGRAM = join(resolve(options.shell), "brisel-pdf");
const PROBE = join(resolve(options.shell), "desktop_webview_probe");
const RUNS = Number(options.runs);
const LARGE_PDF_BYTES = 100 * 1024 * 1024;
const IPC_PROBE_MEGABYTES = 50;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Wall-clock time in the page: its time origin plus `performance.now()` or a navigation mark. */
const LOAD_END_EPOCH = `const n = performance.getEntriesByType("navigation")[0];
  return n && n.loadEventEnd > 0 ? performance.timeOrigin + n.loadEventEnd : 0;`;

async function withProgram(args, body) {
  const environment = privateEnvironment();
  const session = await ShellSession.start({ env: environment.env, args, program: PROGRAM });
  try {
    return await body(session, environment);
  } finally {
    await session.close();
    environment.dispose();
  }
}

async function programStartMs() {
  return withProgram([], async (session) => {
    const loadEnd = await session.waitFor(LOAD_END_EPOCH, { what: "the load event" });
    return loadEnd - session.launchedAt;
  });
}

function bareStartMs() {
  return new Promise((done, reject) => {
    const launched = Date.now();
    const child = spawn(PROBE, ["start", resolve(options.dist)], { stdio: ["ignore", "pipe", "ignore"] });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), 30_000);
    child.on("close", () => {
      clearTimeout(timer);
      const line = output.trim().split("\n").pop();
      line ? done(JSON.parse(line).loadEventEndEpochMs - launched) : reject(new Error("the bare window reported nothing"));
    });
  });
}

async function firstRenderedPageMs(pdfPath) {
  return withProgram([pdfPath], async (session) => {
    const ready = await session.waitFor("return typeof globalThis.BriselApp?.openFile === 'function';", {
      what: "BriselApp",
      timeoutMs: 15_000,
    }).catch(() => false);
    if (!ready) {
      return null;
    }
    await session.evaluate(DEFINE_TEST_INVOKE);
    const renderedAt = await session.evaluate(`
      const pending = (await testInvokeRaw("take_pending_pdf")).value;
      const bytes = await testInvokeRaw("read_pending_pdf", { token: pending.token });
      await BriselApp.openFile(new File([bytes], pending.name, { type: "application/pdf", lastModified: Date.now() }));
      while (!document.querySelector(".pdf-page.is-rendered")) {
        await new Promise((next) => requestAnimationFrame(next));
      }
      return performance.timeOrigin + performance.now();`, [], { timeoutMs: 120_000 });
    return renderedAt - session.launchedAt;
  });
}

async function largePdfIntoPageMs(pdfPath) {
  return withProgram([pdfPath], async (session) => {
    await session.evaluate(DEFINE_TEST_INVOKE);
    return session.evaluate(`
      const pending = (await testInvokeRaw("take_pending_pdf")).value;
      const started = performance.now();
      const bytes = await testInvokeRaw("read_pending_pdf", { token: pending.token });
      const elapsed = performance.now() - started;
      if (bytes.byteLength !== pending.size) throw new Error("short read: " + bytes.byteLength);
      return elapsed;`, [], { timeoutMs: 300_000 });
  });
}

function strippedSize(path) {
  const stripped = `${path}.stripped-bench`;
  execFileSync("strip", ["-o", stripped, path]);
  const size = statSync(stripped).size;
  execFileSync("rm", ["-f", stripped]);
  return size;
}

const rows = [];
const row = (name, value) => {
  rows.push([name, value]);
  console.log(`${name.padEnd(58)} ${value}`);
};

const environment = privateEnvironment();
try {
  const smallPdf = join(environment.home, "bench.pdf");
  writeFileSync(smallPdf, await makePdf({ pages: 3 }));
  const largePdf = join(environment.home, "large.pdf");
  const header = Buffer.from("%PDF-1.7\n%");
  const large = Buffer.alloc(LARGE_PDF_BYTES, 0x20);
  header.copy(large);
  writeFileSync(largePdf, large);

  const program = [];
  const bare = [];
  for (let run = 0; run < RUNS; run++) {
    program.push(await programStartMs());
    bare.push(await bareStartMs());
  }
  row("cold start to welcome page, program (median ms)", Math.round(median(program)));
  row("cold start to same page, bare WebKitGTK from disk (median ms)", Math.round(median(bare)));
  const firstPage = await firstRenderedPageMs(smallPdf);
  row("cold start to first rendered page of a PDF argument (ms)", firstPage === null ? "n/a (no BriselApp yet)" : Math.round(firstPage));
  const largeMs = await largePdfIntoPageMs(largePdf);
  row("100 MB PDF from read_pending_pdf into the page (ms)", `${Math.round(largeMs)} (${Math.round(100 / (largeMs / 1000))} MB/s)`);
  row("executable size (bytes)", statSync(PROGRAM).size);
  row("executable size, stripped (bytes)", strippedSize(PROGRAM));

  const probe = JSON.parse(execFileSync(PROBE, ["ipc", String(IPC_PROBE_MEGABYTES)], { encoding: "utf8", timeout: 300_000 }).trim().split("\n").pop());
  row(`${IPC_PROBE_MEGABYTES} MB custom-scheme response into the page (ms)`, Math.round(probe.schemeResponseIntoPageMs));
  row(`${IPC_PROBE_MEGABYTES} MB custom-scheme responses, 8 parts side by side, into the page (ms)`, Math.round(probe.schemeResponse8PartsIntoPageMs));
  row(`${IPC_PROBE_MEGABYTES} MB custom-scheme request body into the shell (ms)`, Math.round(probe.schemeRequestBodyIntoShellMs));
  row(`${IPC_PROBE_MEGABYTES} MB script message with reply, base64, into the shell (ms)`, Math.round(probe.scriptMessageBase64IntoShellMs));
  row(`${IPC_PROBE_MEGABYTES} MB script message reply, base64, into the page (ms)`, Math.round(probe.scriptMessageBase64IntoPageMs));
} finally {
  environment.dispose();
}
