// Chromium's CPU profile of one piece of work in a page, and its heaviest functions by self time.
import { writeFileSync } from "node:fs";

/**
 * Profiles `work` in `page` through the DevTools protocol and writes the profile to `file`.
 * @param {import("playwright-core").Page} page
 * @param {string} file a .cpuprofile, readable by Chromium's DevTools
 * @param {() => Promise<unknown>} work
 */
export async function profileInPage(page, file, work) {
  const session = await page.context().newCDPSession(page);
  try {
    await session.send("Profiler.enable");
    await session.send("Profiler.setSamplingInterval", { interval: 200 });
    await session.send("Profiler.start");
    await work();
    const { profile } = await session.send("Profiler.stop");
    writeFileSync(file, JSON.stringify(profile));
    return profile;
  } finally {
    await session.detach();
  }
}

/**
 * The functions that took the most self time in a profile, with their file and line.
 * @param {{ nodes: any[], samples: number[], timeDeltas: number[] }} profile
 * @param {number} count
 * @returns {{ name: string, ms: number }[]}
 */
export function heaviestFunctions(profile, count) {
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  /** @type {Map<string, number>} */
  const selfTime = new Map();
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber } = nodes.get(id).callFrame;
    const where = url ? ` ${url.split("/").pop()}:${lineNumber + 1}` : "";
    const name = `${functionName || "(anonymous)"}${where}`;
    selfTime.set(name, (selfTime.get(name) ?? 0) + profile.timeDeltas[i] / 1000);
  });
  return [...selfTime]
    .map(([name, ms]) => ({ name, ms }))
    .sort((a, b) => b.ms - a.ms)
    .slice(0, count);
}
