// Starts the real desktop program and drives its page through WebKit's WebDriver (WebKitWebDriver from
// Debian's webkit2gtk-driver). The program enables automation only when BRISEL_AUTOMATION=1 is set,
// which these helpers do for the processes they start. Every process started here leads a process group of
// its own, and that group (the driver, the program, WebKit's helper processes) is ended and waited for, with
// the pipes closed, so that a test file ends by itself.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const REPO_ROOT = resolve(import.meta.dirname, "../../..");

/** The program under test; BRISEL_SHELL overrides the default build folder. */
export const SHELL_PATH = process.env.BRISEL_SHELL ?? join(REPO_ROOT, "build/shell/brisel-pdf");
/** The same program built with a context that cannot be built. */
export const UNPARSABLE_CONTEXT_SHELL_PATH =
  process.env.BRISEL_UNPARSABLE_CONTEXT_SHELL ?? join(REPO_ROOT, "build/shell/brisel-pdf-unparsable-context");

const DRIVER_PATH = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";
/** Where the driver's program serves the inspector that a driver attaches to (set by the driver). */
const INSPECTOR_SERVER = "WEBKIT_INSPECTOR_SERVER";
/** Time the driver and the program get to start before the test gives up. */
const START_TIMEOUT_MS = 30_000;
/** The driver's own limit for one page script: above any limit a caller gives. */
const SCRIPT_TIMEOUT_MS = 3_600_000;

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

/** The state letter and process group of a process, or null when it is gone. */
function processStatus(id) {
  try {
    // The fields after the command name, which ends at the last ")": state, parent, process group, ...
    const stat = readFileSync(`/proc/${id}/stat`, "utf8");
    const [state, , group] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { state, group: Number(group) };
  } catch {
    return null;
  }
}

/** Ids of the live processes (zombies do not count) in process group `group`. */
function groupMembers(group) {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((id) => {
      const status = processStatus(id);
      return status !== null && status.group === group && status.state !== "Z";
    });
}

function signalGroup(group, signal) {
  try {
    process.kill(-group, signal);
  } catch {
    // The group is empty already.
  }
}

/** Waits until process group `group` is empty, or until `ms` have passed. */
async function groupEnded(group, ms) {
  const deadline = Date.now() + ms;
  while (groupMembers(group).length > 0 && Date.now() < deadline) {
    await delay(50);
  }
}

/**
 * Ends a child started with `detached: true` (so that it leads its own process group) together with
 * everything it started, then waits until the group is empty and the child's pipes are closed. With
 * `leaderFirst`, only the child is asked to end at first, and the rest gets `graceMs` to finish by itself
 * (a browser's helper processes write their data on the way out); then SIGTERM to the group, and SIGKILL
 * to what is left after `graceMs`. Safe to call twice.
 * @param {import("node:child_process").ChildProcess} child
 * @param {{ graceMs?: number, leaderFirst?: boolean }} [options]
 */
export async function endProcessGroup(child, { graceMs = 5_000, leaderFirst = false } = {}) {
  const group = child.pid;
  if (group === undefined) {
    return;
  }
  const closed =
    child.exitCode !== null || child.signalCode !== null
      ? Promise.resolve()
      : new Promise((done) => child.once("close", done));
  if (leaderFirst) {
    try {
      process.kill(group, "SIGTERM");
    } catch {
      // Ended already.
    }
    await groupEnded(group, graceMs);
  }
  signalGroup(group, "SIGTERM");
  await groupEnded(group, graceMs);
  signalGroup(group, "SIGKILL");
  await groupEnded(group, Infinity);
  for (const stream of [child.stdin, child.stdout, child.stderr]) {
    stream?.destroy();
  }
  await Promise.race([closed, delay(graceMs)]);
}

/**
 * Starts `program` as the leader of a new process group, its output collected.
 * @param {string} program
 * @param {string[]} args
 * @param {{ env?: NodeJS.ProcessEnv, cwd?: string }} [options]
 */
export function spawnGroup(program, args, { env = process.env, cwd } = {}) {
  const child = spawn(program, args, { env, cwd, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  const output = { stdout: "", stderr: "" };
  child.stdout.on("data", (chunk) => (output.stdout += chunk));
  child.stderr.on("data", (chunk) => (output.stderr += chunk));
  return { child, output };
}

/** Desktop tools (xdotool, xprop, a script) end by themselves; this only bounds a stuck display. */
const TOOL_TIMEOUT_MS = 15_000;

/**
 * Runs a short desktop tool to its end and returns its output; a tool that hangs is killed.
 * @param {string} program
 * @param {string[]} args
 */
export function runTool(program, args) {
  return execFileSync(program, args, { encoding: "utf8", timeout: TOOL_TIMEOUT_MS, killSignal: "SIGKILL" });
}

/** Searches made again when a window goes away under one. */
const WINDOW_SEARCH_ATTEMPTS = 5;

/**
 * The ids of the windows that `xdotool search` finds with `criteria`; none when nothing matches. A window
 * that goes away while the search walks the display's windows ends xdotool with an X error, as if nothing
 * matched: such a search is made again, so that a window shown all along is never reported gone.
 * @param {...string} criteria
 * @returns {string[]}
 */
export function searchWindows(...criteria) {
  for (let attempt = 1; ; attempt++) {
    try {
      return runTool("xdotool", ["search", ...criteria])
        .split("\n")
        .filter(Boolean);
    } catch (error) {
      const xError = String(error.stderr ?? "").includes("X Error");
      if (error.status === 1 && !xError) {
        return [];
      }
      if (!xError || attempt === WINDOW_SEARCH_ATTEMPTS) {
        throw error;
      }
    }
  }
}

export function delay(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

/**
 * An environment of fresh private folders, so the browser data of one test never leaks into another.
 * @returns {{ env: NodeJS.ProcessEnv, home: string, dispose: () => void }}
 */
export function privateEnvironment() {
  const home = mkdtempSync(join(tmpdir(), "brisel-desktop-"));
  const env = {
    ...process.env,
    BRISEL_AUTOMATION: "1",
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_CONFIG_HOME: join(home, "config"),
  };
  // Retries: a browser helper process may still be finishing a cache write when the test ends.
  return { env, home, dispose: () => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }) };
}

/**
 * Runs the program to its end (for launches that must end by themselves).
 * @param {string[]} args
 * @param {{ env?: NodeJS.ProcessEnv, cwd?: string, timeoutMs?: number, program?: string }} [options]
 * @returns {Promise<{ status: number | null, signal: string | null, stdout: string, stderr: string, ms: number }>}
 */
export function runToEnd(args, { env = process.env, cwd, timeoutMs = 20_000, program = SHELL_PATH } = {}) {
  return new Promise((resolveRun, reject) => {
    const started = performance.now();
    const { child, output } = spawnGroup(program, args, { env, cwd });
    const timer = setTimeout(() => {
      endProcessGroup(child, { graceMs: 0 }).finally(() =>
        reject(new Error(`${program} did not end within ${timeoutMs} ms`)),
      );
    }, timeoutMs);
    child.on("error", (error) => {
      clearTimeout(timer);
      reject(error);
    });
    child.on("exit", (status, signal) => {
      clearTimeout(timer);
      const ms = performance.now() - started;
      // Anything it left behind in its group goes with it; the pipes close then.
      endProcessGroup(child).then(() => resolveRun({ status, signal, ...output, ms }), reject);
    });
  });
}

/** A WebDriver session on the real program, started by WebKitWebDriver. */
export class ShellSession {
  #driver;
  /** The driver attached to the running program by `reconnect`, if any. */
  #attached = null;
  #base;
  #sessionId = null;
  #driverLog = "";
  /** Wall-clock time (ms since 1970) at which the driver was asked to start the program. */
  launchedAt = 0;

  /** What the driver and the program wrote to their output so far. */
  get log() {
    return this.#driverLog;
  }

  /**
   * @param {{ args?: string[], env: NodeJS.ProcessEnv, program?: string, driverPrefix?: string[] }} options
   * `driverPrefix` is a command that the driver's command line is appended to (for a driver started in
   * other namespaces or as another user); it must end by executing that command line.
   * @returns {Promise<ShellSession>}
   */
  static async start({ args = [], env, program = SHELL_PATH, driverPrefix = [] }) {
    const session = new ShellSession();
    try {
      await session.#open({ args, env, program, driverPrefix });
    } catch (error) {
      await session.close();
      throw new Error(`${error.message}\n${session.#driverLog}`, { cause: error });
    }
    return session;
  }

  async #open({ args, env, program, driverPrefix }) {
    // The driver leads a process group that the program and WebKit's helper processes join.
    this.#driver = await this.#spawnDriver([], env, driverPrefix);
    await this.#driverReady();
    this.launchedAt = Date.now();
    await this.#createSession({ "webkitgtk:browserOptions": { binary: program, args } });
  }

  /**
   * Starts a driver on a free port as the leader of a process group, behind `prefix` (a command that runs
   * it, such as one that changes its user); its output joins the log.
   */
  async #spawnDriver(args, env, prefix = []) {
    const port = await freePort();
    const [command, ...commandArgs] = [...prefix, DRIVER_PATH, `--port=${port}`, ...args];
    const driver = spawn(command, commandArgs, {
      env,
      detached: true,
      stdio: ["ignore", "pipe", "pipe"],
    });
    driver.stdout.on("data", (chunk) => (this.#driverLog += chunk));
    driver.stderr.on("data", (chunk) => (this.#driverLog += chunk));
    this.#base = `http://127.0.0.1:${port}`;
    return driver;
  }

  async #driverReady() {
    const deadline = Date.now() + START_TIMEOUT_MS;
    for (;;) {
      try {
        await this.#request("GET", "/status");
        return;
      } catch (error) {
        if (Date.now() > deadline) {
          throw new Error(`WebKitWebDriver did not start: ${error.message}`, { cause: error });
        }
        await delay(100);
      }
    }
  }

  async #createSession(capabilities) {
    const created = await this.#request("POST", "/session", { capabilities: { alwaysMatch: capabilities } });
    this.#sessionId = created.sessionId;
    // Each evaluation carries its own time limit (see `evaluate`); the driver's 30 s default would cut
    // longer ones short.
    await this.#request("POST", `/session/${this.#sessionId}/timeouts`, { script: SCRIPT_TIMEOUT_MS });
  }

  /**
   * Opens a new session on the running program once its page's process has ended: the driver drops its
   * session then ("page crash or hang") and takes no other, so a second driver attaches to the program at
   * the inspector address that the first one started it with. A later call replaces that second driver.
   */
  async reconnect() {
    const target = this.descendants()
      .map(({ pid }) => {
        try {
          return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
        } catch {
          return [];
        }
      })
      .flat()
      .find((variable) => variable.startsWith(`${INSPECTOR_SERVER}=`));
    if (!target) {
      throw new Error("the program has no inspector address to attach to");
    }
    if (this.#attached) {
      await endProcessGroup(this.#attached, { graceMs: 0 });
    }
    this.#sessionId = null;
    this.#attached = await this.#spawnDriver([`--target=${target.slice(INSPECTOR_SERVER.length + 1)}`], process.env);
    await this.#driverReady();
    await this.#createSession({ "webkitgtk:browserOptions": {} });
  }

  async #request(method, path, body, timeoutMs = START_TIMEOUT_MS) {
    const response = await fetch(`${this.#base}${path}`, {
      method,
      headers: body ? { "content-type": "application/json" } : undefined,
      body: body ? JSON.stringify(body) : undefined,
      signal: AbortSignal.timeout(timeoutMs),
    });
    const reply = await response.json();
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(reply.value)}`);
    }
    return reply.value;
  }

  /**
   * Runs `script` in the page as the body of an async function and returns its value.
   * @param {string} script
   * @param {unknown[]} [args] available to the script as `args`
   * @param {{ timeoutMs?: number }} [options]
   */
  async evaluate(script, args = [], { timeoutMs = START_TIMEOUT_MS } = {}) {
    return this.#request(
      "POST",
      `/session/${this.#sessionId}/execute/async`,
      {
        script: `const done = arguments[arguments.length - 1];
        (async (args) => { ${script} })(Array.from(arguments).slice(0, -1))
          .then(value => done({ ok: true, value }), error => done({ ok: false, error: String(error?.message ?? error) }));`,
        args,
      },
      timeoutMs,
    ).then((result) => {
      if (!result.ok) {
        throw new Error(`page script failed: ${result.error}`);
      }
      return result.value;
    });
  }

  /**
   * Polls `script` until it returns a truthy value. With `retryErrors`, a failed evaluation is tried again
   * too: while the page's process is replaced, the page cannot answer.
   * @param {string} script
   * @param {{ timeoutMs?: number, what?: string, retryErrors?: boolean }} [options]
   */
  async waitFor(script, { timeoutMs = 20_000, what = script, retryErrors = false } = {}) {
    const deadline = Date.now() + timeoutMs;
    let lastError = null;
    for (;;) {
      try {
        const value = await this.evaluate(script);
        if (value) {
          return value;
        }
      } catch (error) {
        if (!retryErrors) {
          throw error;
        }
        lastError = error;
      }
      if (Date.now() > deadline) {
        throw new Error(`timed out waiting for ${what}${lastError ? ` (last: ${lastError.message})` : ""}`);
      }
      await delay(100);
    }
  }

  /**
   * Clicks an element as a person does (WebDriver's element click: real pointer input, so the page sees
   * a user gesture).
   * @param {string} selector CSS selector
   * @param {number} [index] which of the matching elements
   */
  async click(selector, index = 0) {
    const found = await this.#request("POST", `/session/${this.#sessionId}/elements`, {
      using: "css selector",
      value: selector,
    });
    if (!found[index]) {
      throw new Error(`no element ${index} for ${selector}`);
    }
    const id = Object.values(found[index])[0];
    await this.#request("POST", `/session/${this.#sessionId}/element/${id}/click`, {});
  }

  /**
   * Chooses files in a file input as a person does in its chooser (WebDriver's file upload: the input's
   * files are set and its change event fires).
   * @param {string} selector CSS selector of the input
   * @param {string[]} paths absolute paths
   */
  async chooseFiles(selector, paths) {
    const found = await this.#request("POST", `/session/${this.#sessionId}/element`, {
      using: "css selector",
      value: selector,
    });
    const id = Object.values(found)[0];
    await this.#request("POST", `/session/${this.#sessionId}/element/${id}/value`, { text: paths.join("\n") });
  }

  /** @returns {Promise<string[]>} the handles of the program's browsing windows */
  async windowHandles() {
    return this.#request("GET", `/session/${this.#sessionId}/window/handles`);
  }

  /**
   * CPU seconds (user and system) spent so far by the processes of this session: the program and each of
   * WebKit's helper processes, by command name (the driver is left out).
   * @returns {Record<string, number>}
   */
  cpuSeconds() {
    const ticksPerSecond = 100;
    /** @type {Record<string, number>} */
    const seconds = {};
    for (const id of groupMembers(this.#driver.pid)) {
      try {
        const stat = readFileSync(`/proc/${id}/stat`, "utf8");
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        // utime and stime are the 12th and 13th fields after the command name.
        const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
        if (name !== "WebKitWebDriver") {
          seconds[name] = (seconds[name] ?? 0) + (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
        }
      } catch {
        // Ended meanwhile.
      }
    }
    return seconds;
  }

  /**
   * The processes the session started, at any depth (WebKit's sandbox puts the page's process in a session
   * of its own): their ids and command names.
   * @returns {{ pid: number, name: string }[]}
   */
  descendants() {
    /** @type {Map<number, { pid: number, name: string }[]>} */
    const children = new Map();
    for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
      try {
        const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
        const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
        const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
        children.set(parent, [...(children.get(parent) ?? []), { pid: Number(entry), name }]);
      } catch {
        // Ended meanwhile.
      }
    }
    const found = [];
    const pending = [this.#driver.pid];
    while (pending.length > 0) {
      for (const child of children.get(pending.pop()) ?? []) {
        found.push(child);
        pending.push(child.pid);
      }
    }
    return found;
  }

  async windowRect() {
    return this.#request("GET", `/session/${this.#sessionId}/window/rect`);
  }

  async title() {
    return this.#request("GET", `/session/${this.#sessionId}/title`);
  }

  /**
   * Kills the program and every process of the session at once (SIGKILL to the whole process group, as a
   * power cut would end them), and waits until they are gone. The session is unusable afterwards.
   */
  async killAll() {
    this.#sessionId = null;
    if (this.#attached) {
      await endProcessGroup(this.#attached, { graceMs: 0 });
    }
    if (this.#driver) {
      signalGroup(this.#driver.pid, "SIGKILL");
      await endProcessGroup(this.#driver, { graceMs: 0 });
    }
  }

  /**
   * Ends the session (which ends the program), then the driver's whole process group, and waits until
   * every process of it has ended, so that the next start is not taken for a later launch of this instance.
   * Safe to call twice.
   */
  async close() {
    if (this.#sessionId) {
      const id = this.#sessionId;
      this.#sessionId = null;
      await this.#request("DELETE", `/session/${id}`, undefined, 10_000).catch(() => {});
    }
    if (this.#attached) {
      await endProcessGroup(this.#attached);
    }
    if (this.#driver) {
      // The program ends with the session; its helper processes may still be writing the browser's data.
      await endProcessGroup(this.#driver, { leaderFirst: true, graceMs: 10_000 });
    }
  }
}
