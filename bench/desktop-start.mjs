// Desktop program figures, printed as a table. Run under a display and a private session bus:
//   xvfb-run -a dbus-run-session -- node bench/desktop-start.mjs [--shell build/shell] [--dist web/dist]
//     [--only start,launch,small,large,transfer] [--runs 9]
// `--shell` is the build folder or an installed prefix (`cmake --install build/shell --prefix <prefix>`,
// whose bin/ holds the launcher and the window program); the bare window comes from the build folder
// (`--probe`). `--only` takes the sections named:
// - start: cold start to the welcome page (its load event end; WebKitGTK exposes no paint timing), beside a
//   bare WebKitGTK window loading the same built page from disk, in the same run, with the page's process
//   in WebKit's sandbox when the program runs it there (the median of `--runs`, and their ratio; the median
//   of five moved by a tenth from run to run);
// - launch: a later launch handing its arguments to the running instance, beside a bare `true` process
//   launch (wall time from spawn to exit on the monotonic clock, and CPU seconds of each);
// - small: cold start to the first rendered page of a small PDF given on the command line (the page's bridge
//   takes and opens it), with the CPU seconds of the native process and of the web process;
// - large: a 100 MB PDF given on the command line: from the page's read of it to its first rendered page in
//   the program (with CPU seconds), beside the same file chosen in Chromium's file chooser to its first
//   page (the median of `--runs` each, and their ratio);
// - transfer: moving a 100 MB PDF from read_pending_pdf into the page; the executables' sizes; the candidate
//   channels for bytes between shell and page, timed in the bare window (one custom-scheme response, the
//   same bytes as 8 responses side by side, a request body, script messages with base64).
import { execFileSync, spawn } from "node:child_process";
import { statSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";

import { launchBrowser } from "../tests/browser/support/browser.js";
import { startStaticServer } from "../tests/browser/support/server.js";
import { makeLargePdf, makePdf } from "../tests/support/pdf-fixtures.js";
import { DEFINE_TEST_INVOKE } from "../tests/desktop/support/page.js";
import { privateEnvironment, runToEnd, ShellSession } from "../tests/desktop/support/shell.js";
import { programFolder, WEB_PROCESS } from "./support/desktop-program.js";

const REPO_ROOT = resolve(import.meta.dirname, "..");
const { values: options } = parseArgs({
  options: {
    shell: { type: "string", default: join(REPO_ROOT, "build/shell") },
    probe: { type: "string", default: join(REPO_ROOT, "build/shell/desktop_webview_probe") },
    dist: { type: "string", default: join(REPO_ROOT, "web/dist") },
    runs: { type: "string", default: "9" },
    only: { type: "string", default: "start,launch,small,large,transfer" },
  },
});
const SECTIONS = new Set(options.only.split(","));
const PROGRAM_FOLDER = programFolder(options.shell);
const PROGRAM = join(PROGRAM_FOLDER, "brisel-pdf");
const WINDOW_PROGRAM = join(PROGRAM_FOLDER, "brisel-pdf-window");
const PROBE = resolve(options.probe);
const RUNS = Number(options.runs);
const LARGE_PDF_BYTES = 100 * 1024 * 1024;
const LAUNCHES = 7;
/** Names the kernel gives the native program and WebKit's web process (cut to 15 characters). */
const NATIVE_PROCESS = "brisel-pdf-wind";
/** WebKit runs its sandboxed page process under bubblewrap. */
const SANDBOX_PROCESS = "bwrap";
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

/** Cold start to the welcome page's load event end, and whether its page process ran in the sandbox. */
async function programStart() {
  return withProgram([], async (session) => {
    const loadEnd = await session.waitFor(LOAD_END_EPOCH, { what: "the load event" });
    return { ms: loadEnd - session.launchedAt, sandboxed: SANDBOX_PROCESS in session.cpuSeconds() };
  });
}

/** @param {boolean} sandboxed */
function bareStartMs(sandboxed) {
  return new Promise((done, reject) => {
    const launched = Date.now();
    const args = ["start", resolve(options.dist), ...(sandboxed ? ["sandbox"] : [])];
    const child = spawn(PROBE, args, { stdio: ["ignore", "pipe", "ignore"] });
    let output = "";
    child.stdout.on("data", (chunk) => (output += chunk));
    const timer = setTimeout(() => child.kill("SIGKILL"), 30_000);
    child.on("close", () => {
      clearTimeout(timer);
      const line = output.trim().split("\n").pop();
      line
        ? done(JSON.parse(line).loadEventEndEpochMs - launched)
        : reject(new Error("the bare window reported nothing"));
    });
  });
}

/** In the page: waits for its first rendered PDF page and answers the wall-clock time it was seen. */
const FIRST_RENDERED_EPOCH = `while (!document.querySelector(".pdf-page.is-rendered")) {
    await new Promise((next) => setTimeout(next, 10));
  }
  return performance.timeOrigin + performance.now();`;

/**
 * In the page: when its bridge started reading the handed-over PDF (resource timing, which the engine may
 * not keep for the command channel), or else the end of the page's load event, just before the bridge starts.
 */
const READ_START_EPOCH = `const read = performance.getEntriesByType("resource").find((entry) => entry.name.includes("read_pending_pdf"));
  if (read) return { at: performance.timeOrigin + read.startTime, from: "read" };
  const navigation = performance.getEntriesByType("navigation")[0];
  return { at: performance.timeOrigin + navigation.loadEventEnd, from: "page load" };`;

const cpuText = (cpu) =>
  `native ${(cpu[NATIVE_PROCESS] ?? 0).toFixed(2)} s, web ${(cpu[WEB_PROCESS] ?? 0).toFixed(2)} s CPU`;

/** The program started with `pdfPath`, until its bridge has opened it: wall times and CPU seconds. */
async function firstRenderedPage(pdfPath) {
  return withProgram([pdfPath], async (session) => {
    await session.waitFor("return document.readyState === 'complete';", { what: "the page", timeoutMs: 120_000 });
    const renderedAt = await session.evaluate(FIRST_RENDERED_EPOCH, [], { timeoutMs: 300_000 });
    const read = await session.evaluate(READ_START_EPOCH);
    return {
      fromLaunchMs: renderedAt - session.launchedAt,
      fromReadMs: renderedAt - read.at,
      readFrom: read.from,
      cpu: session.cpuSeconds(),
    };
  });
}

/** The same file chosen in Chromium's file chooser on the served page, to its first rendered page. */
async function chromiumFirstRenderedPageMs(pdfPath) {
  const server = await startStaticServer();
  let browser;
  try {
    browser = await launchBrowser();
    const page = await browser.newPage({ viewport: { width: 1280, height: 820 } });
    await page.goto(server.url);
    await page.waitForFunction(() => globalThis.BriselApp !== undefined, null, { timeout: 120_000 });
    const rendered = page.evaluate(`(async () => { ${FIRST_RENDERED_EPOCH} })()`);
    const chosenAt = Date.now();
    await page.setInputFiles("#fileInput", pdfPath);
    return (await rendered) - chosenAt;
  } finally {
    await browser?.close().catch(() => {});
    await server.close();
  }
}

/**
 * Wall time of a process run to its end, from spawn to exit on the monotonic clock (/usr/bin/time counts
 * in 10 ms steps, which showed 0 ms for both sides), and its CPU seconds as /usr/bin/time reports them
 * (its own start, well under a millisecond, is in both sides' wall times alike).
 */
async function timedLaunch(program, args, env) {
  const run = await runToEnd(["-f", "%U %S", program, ...args], { env, program: "/usr/bin/time" });
  const [user, system] = run.stderr.trim().split("\n").pop().split(" ").map(Number);
  return { ms: run.ms, cpu: user + system };
}

/** Later launches handing a PDF-less argument to the running program, beside bare `true` launches. */
async function laterLaunches() {
  return withProgram([], async (session, environment) => {
    await session.waitFor("return document.readyState === 'complete';", { what: "the page" });
    const later = [];
    const bare = [];
    for (let launch = 0; launch < LAUNCHES; launch++) {
      later.push(await timedLaunch(PROGRAM, ["nada.txt"], environment.env));
      bare.push(await timedLaunch("/bin/true", [], environment.env));
    }
    return { later, bare };
  });
}

async function largePdfIntoPageMs(pdfPath) {
  return withProgram([pdfPath], async (session) => {
    await session.evaluate(DEFINE_TEST_INVOKE);
    return session.evaluate(
      `
      const pending = (await testInvokeRaw("take_pending_pdf")).value;
      const started = performance.now();
      const bytes = await testInvokeRaw("read_pending_pdf", { token: pending.token });
      const elapsed = performance.now() - started;
      if (bytes.byteLength !== pending.size) throw new Error("short read: " + bytes.byteLength);
      return elapsed;`,
      [],
      { timeoutMs: 300_000 },
    );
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
  const largeRenderable = join(environment.home, "large-renderable.pdf");
  const header = Buffer.from("%PDF-1.7\n%");
  const large = Buffer.alloc(LARGE_PDF_BYTES, 0x20);
  header.copy(large);
  writeFileSync(largePdf, large);

  if (SECTIONS.has("start")) {
    const program = [];
    const bare = [];
    let sandboxed = false;
    for (let run = 0; run < RUNS; run++) {
      const start = await programStart();
      program.push(start.ms);
      sandboxed = start.sandboxed;
      bare.push(await bareStartMs(sandboxed));
    }
    const sandbox = sandboxed ? "page process in the sandbox" : "no sandbox";
    row(`cold start to welcome page, program, ${sandbox} (median ms)`, Math.round(median(program)));
    row(`cold start to same page, bare WebKitGTK from disk, ${sandbox} (median ms)`, Math.round(median(bare)));
    row("cold start: program / bare window (goal at most 1.1)", (median(program) / median(bare)).toFixed(2));
  }
  if (SECTIONS.has("launch")) {
    const launches = await laterLaunches();
    const launchText = (runs) =>
      `${median(runs.map(({ ms }) => ms)).toFixed(1)} ms, ${median(runs.map(({ cpu }) => cpu)).toFixed(2)} s CPU`;
    row("later launch handing over to the running program (median)", launchText(launches.later));
    row("bare `true` process launch (median)", launchText(launches.bare));
  }
  if (SECTIONS.has("small")) {
    const small = await firstRenderedPage(smallPdf);
    row(
      "cold start to first rendered page of a small PDF argument",
      `${Math.round(small.fromLaunchMs)} ms (${cpuText(small.cpu)})`,
    );
  }
  if (SECTIONS.has("large")) {
    writeFileSync(largeRenderable, await makeLargePdf(LARGE_PDF_BYTES));
    const program = [];
    const chromium = [];
    let readFrom = "";
    for (let run = 0; run < RUNS; run++) {
      const big = await firstRenderedPage(largeRenderable);
      if (run === 0) {
        row(
          "cold start to first rendered page of a 100 MB PDF argument",
          `${Math.round(big.fromLaunchMs)} ms (${cpuText(big.cpu)})`,
        );
      }
      program.push(big.fromReadMs);
      readFrom = big.readFrom;
      chromium.push(await chromiumFirstRenderedPageMs(largeRenderable));
    }
    row(`100 MB PDF argument, program: ${readFrom} to first rendered page (median ms)`, Math.round(median(program)));
    row("100 MB PDF, Chromium: chosen to first rendered page (median ms)", Math.round(median(chromium)));
    row("100 MB PDF: program / Chromium (goal at most 1.2)", (median(program) / median(chromium)).toFixed(2));
  }
  if (SECTIONS.has("transfer")) {
    const largeMs = await largePdfIntoPageMs(largePdf);
    row(
      "100 MB PDF from read_pending_pdf into the page (ms)",
      `${Math.round(largeMs)} (${Math.round(100 / (largeMs / 1000))} MB/s)`,
    );
    row("executable size, window program (bytes)", statSync(WINDOW_PROGRAM).size);
    row("executable size, window program stripped (bytes)", strippedSize(WINDOW_PROGRAM));
    row("executable size, launcher stripped (bytes)", strippedSize(PROGRAM));

    const probe = JSON.parse(
      execFileSync(PROBE, ["ipc", String(IPC_PROBE_MEGABYTES)], { encoding: "utf8", timeout: 300_000 })
        .trim()
        .split("\n")
        .pop(),
    );
    row(
      `${IPC_PROBE_MEGABYTES} MB custom-scheme response into the page (ms)`,
      Math.round(probe.schemeResponseIntoPageMs),
    );
    row(
      `${IPC_PROBE_MEGABYTES} MB custom-scheme responses, 8 parts side by side, into the page (ms)`,
      Math.round(probe.schemeResponse8PartsIntoPageMs),
    );
    row(
      `${IPC_PROBE_MEGABYTES} MB custom-scheme request body into the shell (ms)`,
      Math.round(probe.schemeRequestBodyIntoShellMs),
    );
    row(
      `${IPC_PROBE_MEGABYTES} MB script message with reply, base64, into the shell (ms)`,
      Math.round(probe.scriptMessageBase64IntoShellMs),
    );
    row(
      `${IPC_PROBE_MEGABYTES} MB script message reply, base64, into the page (ms)`,
      Math.round(probe.scriptMessageBase64IntoPageMs),
    );
  }
} finally {
  environment.dispose();
}
