// A user's long day in one running desktop program, and the page process's memory over it. Run under a
// display and a private session bus:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- node bench/long-session.mjs
//     [--shell build/shell] [--cycles 150] [--report-at 10] [--every 10] [--idle 60]
//     [--without strokes,print,switch,keep,discard] [--open launch|chooser] [--setup "page script"]
// Each cycle opens two or three PDFs by a later launch `brisel-pdf file.pdf` (as a file manager does), one
// after another: a 300-page document every other cycle, a manual that a Debian package ships (the first of
// /usr/share/doc/**/*.pdf, else a generated text-heavy one with embedded fonts) and a small one; switches
// to every tab; draws pen strokes on two of them; prints every tenth cycle (the program hands the copy to
// the system's PDF application, here a stand-in that does nothing); then closes every tab, answering the
// unsaved-changes dialog with "keep the draft" or "discard" in turn.
// Printed: the page process's (WebKitWebProcess) resident and anonymous memory from /proc/PID/smaps_rollup
// after cycle `--report-at` and after the last cycle, side by side (goal: growth under 50 MiB), a line
// every `--every` cycles, and once more after `--idle` seconds with no tab open.
// For bisecting: `--without` leaves steps out (`keep` and `discard`: every close answers with the other),
// `--open chooser` opens through the page's file input (WebDriver's file upload) instead of the
// later launch's hand-over, and `--setup` runs a script in the page once it has started (the body of an
// async function), for example to replace a part of the program while measuring, and `--before-sample` one
// before every reading of the memory.
import { existsSync, mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";

import { PDFDocument, rgb, StandardFonts } from "pdf-lib";

import { makePdf } from "../tests/support/pdf-fixtures.js";
import { drawStroke, screenOffset } from "../tests/desktop/support/pointer.js";
import { pageProcessMemory, programFolder } from "./support/desktop-program.js";
import { delay, privateEnvironment, runToEnd, ShellSession } from "../tests/desktop/support/shell.js";

const REPO_ROOT = resolve(import.meta.dirname, "..");
const { values: options } = parseArgs({
  options: {
    shell: { type: "string", default: join(REPO_ROOT, "build/shell") },
    cycles: { type: "string", default: "150" },
    "report-at": { type: "string", default: "10" },
    every: { type: "string", default: "10" },
    idle: { type: "string", default: "60" },
    without: { type: "string", default: "" },
    open: { type: "string", default: "launch" },
    setup: { type: "string", default: "" },
    "before-sample": { type: "string", default: "" },
    manual: { type: "string", default: "" },
  },
});
const PROGRAM = join(programFolder(options.shell), "brisel-pdf");
const CYCLES = Number(options.cycles);
const REPORT_AT = Math.min(Number(options["report-at"]), CYCLES);
const EVERY = Number(options.every);
const IDLE_SECONDS = Number(options.idle);
const WITHOUT = new Set(options.without.split(",").filter(Boolean));
const OPEN_BY = options.open;
if (!["launch", "chooser"].includes(OPEN_BY)) {
  throw new Error(`--open launch or chooser, not ${OPEN_BY}`);
}
/** The goal: growth of the page process between the report cycle and the last one. */
const GOAL_MIB = 50;
const PRINT_EVERY = 10;
const STEP_TIMEOUT_MS = 120_000;

const TAB_COUNT = "document.querySelectorAll('.document-tab').length";
const AT_REST = `document.getElementById('loadingOverlay').hidden &&
  document.querySelector('.pdf-page.is-rendered') !== null && !document.getElementById('unsavedDialog').open`;
const MARKS = "Object.values(BriselBlurExtension.annotations.getAll()).flat().length";

/** A text-heavy manual with embedded fonts, for a machine whose Debian packages ship no PDF. */
async function makeManual() {
  const document = await PDFDocument.create();
  const fonts = await Promise.all(
    [StandardFonts.TimesRoman, StandardFonts.Courier, StandardFonts.HelveticaBold].map((name) =>
      document.embedFont(name, { subset: false }),
    ),
  );
  const words = "the quick brown fox jumps over the lazy dog while the manual explains every option".split(" ");
  for (let number = 1; number <= 40; number++) {
    const page = document.addPage([595, 842]);
    for (let line = 0; line < 60; line++) {
      const text = Array.from({ length: 12 }, (_, index) => words[(number * 7 + line * 3 + index) % words.length]);
      page.drawText(text.join(" "), {
        x: 40,
        y: 800 - line * 12.5,
        size: 10,
        font: fonts[line % 3],
        color: rgb(0, 0, 0),
      });
    }
  }
  return document.save();
}

/** The first PDF a Debian package ships under /usr/share/doc, or null. */
function debianManual() {
  const found = [];
  const walk = (folder, depth) => {
    let entries;
    try {
      entries = readdirSync(folder, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      const path = join(folder, entry.name);
      if (entry.isDirectory() && depth < 4) {
        walk(path, depth + 1);
      } else if (entry.isFile() && entry.name.toLowerCase().endsWith(".pdf")) {
        found.push(path);
      }
    }
  };
  walk("/usr/share/doc", 0);
  return found.sort()[0] ?? null;
}

/** Makes a stand-in that does nothing the user's default application for PDFs, which print hands copies to. */
function installPrintStandIn(env) {
  const applications = join(env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "brisel-bench-viewer.desktop"),
    "[Desktop Entry]\nType=Application\nName=Stand-in viewer\nExec=/bin/true %f\nMimeType=application/pdf;\nNoDisplay=true\n",
  );
  mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\napplication/pdf=brisel-bench-viewer.desktop\n",
  );
}

/**
 * The page process's memory (see `pageProcessMemory`), read after the `--before-sample` script has run.
 * @param {ShellSession} session
 */
async function pageMemory(session) {
  if (options["before-sample"]) {
    await session.evaluate(options["before-sample"]);
  }
  return pageProcessMemory(session);
}

const mib = (value) => `${value.toFixed(0)} MiB`;

/** The box of the mark canvas under the middle of the document area, in client pixels. */
const CANVAS_IN_VIEW = `const area = document.getElementById("viewerArea").getBoundingClientRect();
  const x = area.left + area.width / 2;
  const y = area.top + area.height / 2;
  for (const canvas of document.querySelectorAll(".annotation-canvas")) {
    const box = canvas.getBoundingClientRect();
    if (box.left <= x && x <= box.right && box.top <= y && y <= box.bottom) {
      const top = Math.max(box.top, area.top);
      const bottom = Math.min(box.bottom, area.bottom);
      return [box.left, top, box.width, bottom - top];
    }
  }
  return null;`;

/** Draws `count` pen strokes, as a person does, on the page in view, and waits until the page has them. */
async function drawStrokes(session, offset, count) {
  const before = await session.evaluate(`return ${MARKS};`);
  const box = await session.waitFor(CANVAS_IN_VIEW, { what: "a page in view" });
  const at = (x, y) => [Math.round(offset[0] + box[0] + box[2] * x), Math.round(offset[1] + box[1] + box[3] * y)];
  for (let stroke = 0; stroke < count; stroke++) {
    const row = 0.3 + stroke * 0.1;
    drawStroke(at, row);
    await delay(40);
  }
  await session.waitFor(`return ${MARKS} === ${before + count};`, { what: "the strokes in the page" });
}

/**
 * @param {ShellSession} session
 * @param {NodeJS.ProcessEnv} env
 * @param {string} path
 * @param {number} tabs the tab count once it is open
 */
async function openPdf(session, env, path, tabs) {
  if (OPEN_BY === "launch") {
    const later = await runToEnd([path], { env, program: PROGRAM });
    if (later.status !== 0) {
      throw new Error(`the later launch failed: ${later.stderr}`);
    }
  } else {
    await session.chooseFiles("#fileInput", [path]);
  }
  await session.waitFor(`return ${TAB_COUNT} === ${tabs} && ${AT_REST};`, {
    what: `${path} open in tab ${tabs}`,
    timeoutMs: STEP_TIMEOUT_MS,
  });
}

/** Shows tab `index` (from 0) by a click on it. */
async function switchTo(session, index) {
  await session.click(".document-tab-main", index);
  await session.waitFor(
    `return document.querySelectorAll('.document-tab')[${index}].classList.contains('active') && ${AT_REST};`,
    { what: `tab ${index} shown`, timeoutMs: STEP_TIMEOUT_MS },
  );
}

/** Prints the shown document with the keyboard shortcut and waits for the hand-over's outcome. */
async function print(session) {
  // The drafts of the strokes land first: their status line would otherwise come between.
  await session.waitFor("return AnnotationStorage.settle().then(() => !AnnotationStorage.landing);", {
    what: "the drafts on disk",
  });
  await session.evaluate(`const toast = document.getElementById("toast");
    globalThis.benchNotices = [];
    globalThis.benchNoticeWatch?.disconnect();
    globalThis.benchNoticeWatch = new MutationObserver(() => benchNotices.push(toast.textContent));
    benchNoticeWatch.observe(toast, { childList: true, characterData: true, subtree: true });
    dispatchEvent(new KeyboardEvent("keydown", { key: "p", ctrlKey: true, bubbles: true, cancelable: true }));
    return true;`);
  const notice = await session.waitFor(
    `return document.getElementById("loadingOverlay").hidden && benchNotices.length > 0 ? benchNotices.at(-1) : null;`,
    { what: "the print hand-over", timeoutMs: STEP_TIMEOUT_MS },
  );
  if (notice !== "PDF aberto no brisel padrão para imprimir sem cortes.") {
    throw new Error(`print: ${notice}`);
  }
}

/** Closes the first tab, answering the unsaved-changes dialog with `answer` when it comes. */
async function closeFirstTab(session, answer) {
  const tabs = await session.evaluate(`return ${TAB_COUNT};`);
  await session.click(".document-tab-close", 0);
  const deadline = Date.now() + STEP_TIMEOUT_MS;
  for (;;) {
    const state = await session.evaluate(
      `return { tabs: ${TAB_COUNT}, dialog: document.getElementById("unsavedDialog").open,
        idle: document.getElementById("loadingOverlay").hidden };`,
    );
    if (state.dialog) {
      await session.click(`[data-unsaved-action="${answer}"]`);
    } else if (state.tabs === tabs - 1 && state.idle) {
      return;
    }
    if (Date.now() > deadline) {
      throw new Error("the tab did not close");
    }
    await delay(50);
  }
}

/** One cycle of the user's day. */
async function cycle(session, env, files, number, offset) {
  const opened = number % 2 === 1 ? [files.long, files.manual, files.small] : [files.manual, files.small];
  for (const [index, path] of opened.entries()) {
    await openPdf(session, env, path, index + 1);
  }
  if (!WITHOUT.has("strokes")) {
    await drawStrokes(session, offset, 3);
  }
  if (!WITHOUT.has("switch")) {
    for (let index = 0; index < opened.length; index++) {
      await switchTo(session, index);
      if (index === 0 && !WITHOUT.has("strokes")) {
        await drawStrokes(session, offset, 2);
      }
    }
  }
  if (number % PRINT_EVERY === 0 && !WITHOUT.has("print")) {
    await print(session);
  }
  for (let index = 0; index < opened.length; index++) {
    const keep = (number + index) % 2 === 0;
    const answer = WITHOUT.has("keep")
      ? "discard"
      : WITHOUT.has("discard")
        ? "keep-draft"
        : keep
          ? "keep-draft"
          : "discard";
    await closeFirstTab(session, answer);
  }
  await session.waitFor(`return ${TAB_COUNT} === 0 && document.getElementById("loadingOverlay").hidden;`, {
    what: "every tab closed",
  });
}

const environment = privateEnvironment();
let session;
try {
  installPrintStandIn(environment.env);
  const files = {
    long: join(environment.home, "relatorio-300.pdf"),
    manual: options.manual || debianManual() || join(environment.home, "manual.pdf"),
    small: join(environment.home, "bilhete.pdf"),
  };
  writeFileSync(files.long, await makePdf({ pages: 300, text: (n) => `Relatório, página ${n}` }));
  writeFileSync(files.small, await makePdf({ pages: 2, size: [420, 595], text: (n) => `Bilhete ${n}` }));
  if (!existsSync(files.manual)) {
    writeFileSync(files.manual, await makeManual());
  }
  console.log(`manual: ${files.manual}; open by ${OPEN_BY}; without: ${[...WITHOUT].join(",") || "nothing"}`);

  session = await ShellSession.start({ env: environment.env, args: [], program: PROGRAM });
  await session.waitFor("return globalThis.BriselApp !== undefined && document.readyState === 'complete';", {
    what: "the page",
    timeoutMs: 60_000,
  });
  if (options.setup) {
    console.log("setup:", JSON.stringify(await session.evaluate(options.setup)));
  }
  await session.evaluate(`BriselApp.selectTool("pen"); return true;`);
  const offset = await screenOffset(session);
  const start = await pageMemory(session);
  console.log(`page process ${start.pid} at the start: RSS ${mib(start.rss)}, anonymous ${mib(start.anonymous)}`);

  let report = null;
  const started = Date.now();
  for (let number = 1; number <= CYCLES; number++) {
    await cycle(session, environment.env, files, number, offset);
    const memory = await pageMemory(session);
    if (number === REPORT_AT) {
      report = memory;
    }
    if (number % EVERY === 0 || number === CYCLES) {
      const seconds = ((Date.now() - started) / 1000).toFixed(0);
      console.log(
        `cycle ${String(number).padStart(3)}: RSS ${mib(memory.rss)}, anonymous ${mib(memory.anonymous)} (${seconds} s)`,
      );
    }
  }
  const end = await pageMemory(session);
  const growth = end.rss - report.rss;
  const perCycle = CYCLES > REPORT_AT ? growth / (CYCLES - REPORT_AT) : 0;
  console.log("");
  console.log(
    `${"".padEnd(34)} ${`cycle ${REPORT_AT}`.padStart(12)} ${`cycle ${CYCLES}`.padStart(12)} ${"growth".padStart(10)}`,
  );
  for (const [name, key] of [
    ["page process RSS", "rss"],
    ["page process anonymous memory", "anonymous"],
  ]) {
    console.log(
      `${name.padEnd(34)} ${mib(report[key]).padStart(12)} ${mib(end[key]).padStart(12)} ${mib(end[key] - report[key]).padStart(10)}`,
    );
  }
  console.log(`growth per cycle: ${perCycle.toFixed(2)} MiB RSS (goal: under ${GOAL_MIB} MiB in all)`);
  if (IDLE_SECONDS > 0) {
    await delay(IDLE_SECONDS * 1000);
    const idle = await pageMemory(session);
    console.log(
      `after ${IDLE_SECONDS} s idle with no tab open: RSS ${mib(idle.rss)}, anonymous ${mib(idle.anonymous)}`,
    );
  }
} finally {
  await session?.close();
  environment.dispose();
}
