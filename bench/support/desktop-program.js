// What the benchmarks of the desktop program share: where its programs are, and its page process's memory.
import { existsSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";

/** The page process's name as /proc gives it (cut at 15 characters). */
export const WEB_PROCESS = "WebKitWebProces";

/**
 * The folder of the program's executables: a build folder, or the `bin` folder of an install prefix.
 * @param {string} shell the `--shell` option
 */
export function programFolder(shell) {
  return existsSync(join(resolve(shell), "bin/brisel-pdf")) ? join(resolve(shell), "bin") : resolve(shell);
}

/**
 * The page process's memory from /proc: resident and anonymous (MiB), and the pid it was read from.
 * @param {import("../../tests/desktop/support/shell.js").ShellSession} session
 * @returns {{ pid: number, rss: number, anonymous: number }}
 */
export function pageProcessMemory(session) {
  const pages = session.descendants().filter(({ name }) => name === WEB_PROCESS);
  if (pages.length !== 1) {
    throw new Error(`expected one page process, found ${pages.length}`);
  }
  const { pid } = pages[0];
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? NaN) / 1024;
  return { pid, rss: field("Rss"), anonymous: field("Anonymous") };
}
