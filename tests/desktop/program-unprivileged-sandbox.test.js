// The program as a normal user: where bubblewrap cannot mount a new /proc (a mount namespace in which a
// file covers part of /proc, as container runtimes cover /proc/meminfo or /proc/kcore), WebKit's sandbox
// cannot start, and the program says so in one line and runs with its page unconfined instead of ending
// before its window shows; where it can, the page runs confined.
//
// Needs root to make the namespace and to drop to another user (this machine and CI run as root); the
// program, its session bus and WebKit's WebDriver run as that user with a home, runtime folder and display
// cookie of its own.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  chmodSync,
  chownSync,
  copyFileSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { after, before, describe, it } from "node:test";

import { makePdf } from "../support/pdf-fixtures.js";
import { privateEnvironment, SHELL_PATH, ShellSession } from "./support/shell.js";
import { FIRST_PAGE_TEXT_DRAWN, SANDBOX_TRIAL } from "./support/sandbox.js";

const TEST_TIMEOUT_MS = 300_000;
/** The unprivileged user the program runs as. */
const USER = { name: "nobody", uid: 65534, gid: 65534 };
/** A file of /proc that container runtimes cover with one of their own. */
const COVERED_PROC_FILE = "/proc/meminfo";
/** The page's process as the system names it (command names are cut to 15 bytes). */
const PAGE_PROCESS = "WebKitWebProces";
const UNCONFINED_LINE = /the page's process runs without a sandbox: bwrap cannot start WebKit's sandbox here/;

/**
 * The topmost folder above `folder` that other users cannot pass through (a checkout under /root, say),
 * or null when the unprivileged user can reach `folder`.
 * @param {string} folder
 */
function blockedAncestor(folder) {
  const ancestors = [];
  for (let current = dirname(folder); current !== dirname(current); current = dirname(current)) {
    ancestors.unshift(current);
  }
  return ancestors.find((ancestor) => (statSync(ancestor).mode & 0o001) === 0) ?? null;
}

/**
 * Inside the private mount namespace, as root: makes the program's folder reachable for the unprivileged
 * user at its own path when a folder above it is closed to other users (a passable tmpfs over that folder,
 * with the program's folder bound back in), binds the cover over the /proc file when one is given, then
 * runs the rest of the command line.
 */
const NAMESPACE_SETUP = `set -e
blocked=$1 inner=$2 holder=$3 cover=$4
shift 4
if [ -n "$blocked" ]; then
  mount --rbind "$blocked" "$holder"
  mount -t tmpfs -o mode=0755 brisel-reach "$blocked"
  mkdir -p "$blocked/$inner"
  mount --rbind "$holder/$inner" "$blocked/$inner"
fi
if [ -n "$cover" ]; then
  mount --bind "$cover" ${COVERED_PROC_FILE}
fi
exec "$@"`;

/**
 * The command that the driver's command line is appended to: a private mount namespace (with `cover` bound
 * over /proc/meminfo, when given), then the unprivileged user, then a session bus of that user's own.
 * @param {{ home: string, cover: string|null }} options
 */
function asUnprivilegedUser({ home, cover }) {
  // The program's build folder (or installed prefix): its page extension lies beside or below it.
  const programRoot = dirname(dirname(resolve(SHELL_PATH)));
  const blocked = blockedAncestor(programRoot);
  const holder = join(home, "program-holder");
  mkdirSync(holder, { recursive: true });
  return [
    "unshare",
    "--mount",
    "--propagation",
    "private",
    "--",
    "sh",
    "-c",
    NAMESPACE_SETUP,
    "namespace-setup",
    blocked ?? "",
    blocked ? relative(blocked, programRoot) : "",
    holder,
    cover ?? "",
    "setpriv",
    `--reuid=${USER.uid}`,
    `--regid=${USER.gid}`,
    "--init-groups",
    "--",
    "dbus-run-session",
    "--",
  ];
}

/** Why this machine cannot run the test, or null when it can. */
function cannotRunReason() {
  if (process.getuid?.() !== 0) {
    return "making a mount namespace and dropping to another user needs root";
  }
  const trial = spawnSync(
    "unshare",
    ["--mount", "--propagation", "private", "--", "sh", "-c", `mount --bind /etc/hostname ${COVERED_PROC_FILE}`],
    { encoding: "utf8", timeout: 15_000 },
  );
  if (trial.error || trial.status !== 0) {
    return `this machine cannot make a mount namespace with a file over ${COVERED_PROC_FILE}: ${
      trial.error?.message ?? trial.stderr.trim()
    }`;
  }
  const user = spawnSync("setpriv", [`--reuid=${USER.uid}`, `--regid=${USER.gid}`, "--init-groups", "--", "true"], {
    encoding: "utf8",
    timeout: 15_000,
  });
  if (user.error || user.status !== 0) {
    return `cannot drop to the user ${USER.name}: ${user.error?.message ?? user.stderr.trim()}`;
  }
  return null;
}

/** Whether bubblewrap can make its namespaces, a new /proc and /dev as the unprivileged user here. */
function sandboxCanRunUnprivileged() {
  const run = spawnSync(
    "setpriv",
    [`--reuid=${USER.uid}`, `--regid=${USER.gid}`, "--init-groups", "--", ...SANDBOX_TRIAL],
    { stdio: "ignore", timeout: 15_000 },
  );
  return run.status === 0;
}

/** Gives `path` and everything in it to the unprivileged user. */
function giveToUser(path) {
  chownSync(path, USER.uid, USER.gid);
  for (const entry of readdirSync(path, { withFileTypes: true })) {
    const inner = join(path, entry.name);
    if (entry.isDirectory()) {
      giveToUser(inner);
    } else {
      chownSync(inner, USER.uid, USER.gid);
    }
  }
}

/**
 * A private environment owned by the unprivileged user: its home, data, cache, configuration and runtime
 * folders, the display's cookie, and a small PDF to open.
 */
async function unprivilegedEnvironment() {
  const environment = privateEnvironment();
  const { home } = environment;
  const runtime = join(home, "runtime");
  mkdirSync(runtime, { mode: 0o700 });
  const env = { ...environment.env, HOME: home, USER: USER.name, LOGNAME: USER.name, XDG_RUNTIME_DIR: runtime };
  // dbus-run-session gives the user a bus of its own.
  delete env.DBUS_SESSION_BUS_ADDRESS;
  if (process.env.XAUTHORITY) {
    env.XAUTHORITY = join(home, "Xauthority");
    copyFileSync(process.env.XAUTHORITY, env.XAUTHORITY);
  }
  const pdf = join(home, "sem-sandbox.pdf");
  writeFileSync(pdf, await makePdf({ text: () => "Sem sandbox" }));
  const cover = join(home, "meminfo");
  writeFileSync(cover, "MemTotal: 1 kB\n");
  giveToUser(home);
  chmodSync(home, 0o700);
  return { ...environment, env, pdf, cover };
}

/** Waits for the PDF given at launch in a tab and its first page drawn with dark text. */
async function waitForDrawnPdf(session) {
  await session.waitFor("return document.querySelectorAll('.document-tab').length === 1;", {
    what: "the launch's PDF in a tab",
    timeoutMs: 90_000,
  });
  await session.waitFor(FIRST_PAGE_TEXT_DRAWN, { what: "the first page's text drawn", timeoutMs: 60_000 });
}

/**
 * The page's processes of `session`: their ids, the user each runs as, and whether a seccomp filter is in
 * force.
 * @returns {{ pid: number, uid: number, seccomp: boolean }[]}
 */
function pageProcesses(session) {
  return session
    .descendants()
    .filter((child) => child.name === PAGE_PROCESS)
    .map(({ pid }) => {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      return {
        pid,
        uid: Number(/^Uid:\s*(\d+)/m.exec(status)[1]),
        seccomp: /^Seccomp:\s*2$/m.test(status),
      };
    });
}

describe("the program as a normal user", { timeout: TEST_TIMEOUT_MS }, () => {
  const reason = cannotRunReason();
  /** @type {Awaited<ReturnType<typeof unprivilegedEnvironment>>|undefined} */
  let environment;

  before(async () => {
    if (reason === null) {
      environment = await unprivilegedEnvironment();
    }
  });

  after(() => environment?.dispose());

  it(
    `starts its window and opens a PDF where a file covers ${COVERED_PROC_FILE}, its page unconfined`,
    { skip: reason ?? false },
    async () => {
      const session = await ShellSession.start({
        env: environment.env,
        args: [environment.pdf],
        driverPrefix: asUnprivilegedUser({ home: environment.home, cover: environment.cover }),
      });
      try {
        await waitForDrawnPdf(session);
        assert.match(session.log, UNCONFINED_LINE);
        assert.equal(
          session.log.match(/the page's process runs without a sandbox/g).length,
          1,
          "one line says that the page runs unconfined",
        );
        const pages = pageProcesses(session);
        assert.ok(pages.length >= 1, "the page's process is running");
        for (const page of pages) {
          assert.equal(page.uid, USER.uid, `the page's process runs as ${USER.name}`);
          assert.equal(page.seccomp, false, "unconfined");
        }
      } finally {
        await session.close();
      }
    },
  );

  it(
    "runs its page confined where the user can make the sandbox's namespaces",
    { skip: reason ?? false },
    async (t) => {
      if (!sandboxCanRunUnprivileged()) {
        t.skip(`bubblewrap cannot make its namespaces as ${USER.name} here`);
        return;
      }
      const session = await ShellSession.start({
        env: environment.env,
        args: [environment.pdf],
        driverPrefix: asUnprivilegedUser({ home: environment.home, cover: null }),
      });
      try {
        await waitForDrawnPdf(session);
        assert.doesNotMatch(session.log, /runs without a sandbox/);
        const pages = pageProcesses(session);
        assert.ok(pages.length >= 1, "the page's process is running");
        for (const page of pages) {
          assert.equal(page.uid, USER.uid, `the page's process runs as ${USER.name}`);
          assert.equal(page.seccomp, true, "a seccomp filter is in force");
        }
      } finally {
        await session.close();
      }
    },
  );
});
