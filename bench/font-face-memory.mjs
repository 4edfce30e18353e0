// What WebKit's page process keeps of a font face once the face is gone. PDF.js makes one face from the
// bytes of every font a document embeds, and removes it when the document is destroyed; in one running
// desktop program this makes faces from a font's bytes, batch after batch, and measures the page process:
// first faces that are made but never loaded (the control), then faces loaded, added to the document's
// fonts, drawn with on a canvas and removed again, as PDF.js does. Run under a display and a private bus:
//   xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- node bench/font-face-memory.mjs
//     [--shell build/shell] [--faces 200] [--font file.ttf]
// Prints the page process's resident memory after each batch and the growth per face of each kind.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { parseArgs } from "node:util";

import { delay, privateEnvironment, ShellSession } from "../tests/desktop/support/shell.js";
import { pageProcessMemory, programFolder } from "./support/desktop-program.js";

const REPO_ROOT = resolve(import.meta.dirname, "..");
const { values: options } = parseArgs({
  options: {
    shell: { type: "string", default: join(REPO_ROOT, "build/shell") },
    faces: { type: "string", default: "200" },
    font: { type: "string", default: join(REPO_ROOT, "web/dist/pdfjs/standard_fonts/LiberationSans-Regular.ttf") },
  },
});
const FACES = Number(options.faces);
const BATCH = 25;
/** Time for the engine's own clean-up to run between a batch and its reading. */
const SETTLE_MS = 3000;

/** Makes `BATCH` faces of the kind `loaded` (made, loaded, added, drawn with, removed) or not. */
const BATCH_SCRIPT = `const [loaded, batch] = arguments[0];
  for (let index = 0; index < batch; index++) {
    const family = "bench_face_" + ++globalThis.benchFaceCount;
    const face = new FontFace(family, benchFontBytes.slice().buffer);
    if (!loaded) {
      continue;
    }
    await face.load();
    document.fonts.add(face);
    const canvas = document.createElement("canvas");
    canvas.width = 300;
    canvas.height = 40;
    const context = canvas.getContext("2d");
    for (const size of [10, 12, 14]) {
      context.font = size + 'px "' + family + '", sans-serif';
      context.fillText("Relatório da página 12", 2, 30);
    }
    canvas.width = canvas.height = 0;
    document.fonts.delete(face);
  }
  return true;`;

const environment = privateEnvironment();
let session;
try {
  session = await ShellSession.start({
    env: environment.env,
    args: [],
    program: join(programFolder(options.shell), "brisel-pdf"),
  });
  await session.waitFor("return globalThis.BriselApp !== undefined && document.readyState === 'complete';", {
    what: "the page",
    timeoutMs: 60_000,
  });
  await session.evaluate(
    `globalThis.benchFontBytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
    globalThis.benchFaceCount = 0;
    return true;`,
    [readFileSync(options.font).toString("base64")],
  );
  console.log(`font: ${options.font} (${(readFileSync(options.font).length / 1024).toFixed(0)} KiB), ${FACES} faces`);
  for (const loaded of [false, true]) {
    const kind = loaded ? "loaded, drawn with and removed" : "made, never loaded";
    await delay(SETTLE_MS);
    const start = pageProcessMemory(session).rss;
    const readings = [`0: ${start.toFixed(0)}`];
    let last = start;
    for (let made = BATCH; made <= FACES; made += BATCH) {
      await session.evaluate(BATCH_SCRIPT, [[loaded, BATCH]], { timeoutMs: 120_000 });
      await delay(SETTLE_MS);
      last = pageProcessMemory(session).rss;
      readings.push(`${made}: ${last.toFixed(0)}`);
    }
    console.log(`faces ${kind}, page process RSS in MiB after each batch: ${readings.join(", ")}`);
    console.log(`  growth ${(last - start).toFixed(0)} MiB, ${((last - start) / FACES).toFixed(2)} MiB a face`);
  }
} finally {
  await session?.close();
  environment.dispose();
}
