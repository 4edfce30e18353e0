// The processes of one browser started by a benchmark, found through /proc by the marker argument
// (`--bench-run=<marker>`) given to its main process.
import { readdirSync, readFileSync } from "node:fs";

/**
 * @typedef {Object} BrowserProcess
 * @property {string} type Chromium's process type ("renderer", "gpu-process", …; "browser" for the main one)
 * @property {number} rssMb resident memory
 * @property {number} cpuSeconds user and system time so far
 */

/**
 * @param {string} marker
 * @returns {BrowserProcess[]} the browser's process and every process below it
 */
export function browserProcesses(marker) {
  const processes = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      // Renderers rewrite their title with spaces, so the command line is searched as one string.
      const cmdline = readFileSync(`/proc/${entry}/cmdline`, "utf8");
      const fields = readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ");
      const status = readFileSync(`/proc/${entry}/status`, "utf8");
      processes.set(Number(entry), {
        cmdline,
        parent: Number(fields[1]),
        type: /--type=([a-z-]+)/.exec(cmdline)?.[1] ?? "browser",
        rssMb: Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0) / 1024,
        cpuSeconds: (Number(fields[11]) + Number(fields[12])) / 100,
      });
    } catch {
      // The process ended while we looked.
    }
  }
  const root = [...processes].find(([, { cmdline }]) => cmdline.includes(`--bench-run=${marker}`))?.[0];
  const descends = (pid) => {
    for (let current = pid; current > 1; current = processes.get(current)?.parent ?? 0) {
      if (current === root) {
        return true;
      }
    }
    return false;
  };
  return [...processes]
    .filter(([pid]) => root !== undefined && descends(pid))
    .map(([, { type, rssMb, cpuSeconds }]) => ({ type, rssMb, cpuSeconds }));
}
