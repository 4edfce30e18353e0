// The desktop bridge on the real page, with a stand-in for the desktop program: its bridge object is
// installed before the page's scripts, and its command channel is answered by the test.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { AppPage } from "./support/app-harness.js";
import { drawLine, fixturePdfsBeforeTests, TEST_TIMEOUT } from "./support/bridge-fixtures.js";
import { collectPageErrors, launchBrowser } from "./support/browser.js";
import { startStaticServer } from "./support/server.js";

const SETTLE_TIMEOUT_MS = 120_000;
const IPC_PATH = "/__ipc/";

/**
 * The program's bridge object as the page sees it: events, close requests and the command address.
 * Runs in the page before its scripts.
 */
function installShellStandIn(ipcPath) {
  const eventListeners = new Map();
  const closeHandlers = new Set();
  globalThis.__BRISEL_SHELL__ = {
    ipcBaseUrl: location.origin + ipcPath,
    listen(event, handler) {
      const handlers = eventListeners.get(event) ?? new Set();
      eventListeners.set(event, handlers);
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    onCloseRequested(handler) {
      closeHandlers.add(handler);
      return () => closeHandlers.delete(handler);
    },
    dispatchEvent(event, payload) {
      for (const handler of [...(eventListeners.get(event) ?? [])]) {
        handler({ event, payload });
      }
    },
    /** @returns {Promise<boolean>} whether the window would be destroyed: false as soon as a handler cancels */
    requestClose() {
      return new Promise((answer) => {
        const request = { preventDefault: () => answer(false) };
        Promise.all([...closeHandlers].map(async (handler) => handler(request))).then(() => answer(true));
      });
    },
  };
}

/**
 * @typedef {Object} ShellCall
 * @property {string} command
 * @property {Record<string, unknown>} args
 * @property {Buffer|null} body the raw body, when a byte argument travelled as one
 * @property {string|null} binary the name of that argument
 * @property {number} at milliseconds since 1970
 */

/**
 * @typedef {(call: ShellCall) => { json?: unknown, bytes?: Buffer, error?: string } | Promise<never>} CommandAnswer
 */

/**
 * The program's draft commands over drafts kept in memory, as the desktop program answers them.
 * @returns {Record<string, CommandAnswer>}
 */
function draftCommands() {
  const drafts = new Map();
  return {
    "plugin:drafts|read_all": () => ({ json: Object.fromEntries(drafts) }),
    "plugin:drafts|write": ({ args, body }) => {
      drafts.set(args.key, body.toString("utf8"));
      return { json: null };
    },
    "plugin:drafts|remove": ({ args }) => {
      drafts.delete(args.key);
      return { json: null };
    },
  };
}

/**
 * Starts the page as the desktop program would show it, its drafts kept by the program.
 * @param {Record<string, CommandAnswer>} answers by command; an unknown command is refused
 * @param {(app: AppPage, calls: ShellCall[]) => Promise<void>} body
 */
async function withDesktopPage(commandAnswers, body) {
  const answers = { ...draftCommands(), ...commandAnswers };
  const server = await startStaticServer();
  let browser;
  try {
    browser = await launchBrowser();
    const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
    await context.addInitScript(installShellStandIn, IPC_PATH);
    await context.addInitScript(() => {
      window.__outputs = { toasts: [], statuses: [] };
      document.addEventListener("DOMContentLoaded", () => {
        for (const [id, list] of [
          ["toast", window.__outputs.toasts],
          ["statusText", window.__outputs.statuses],
        ]) {
          const element = document.getElementById(id);
          new MutationObserver(() => element.textContent && list.push(element.textContent)).observe(element, {
            childList: true,
            characterData: true,
            subtree: true,
          });
        }
      });
    });
    /** @type {ShellCall[]} */
    const calls = [];
    await context.route(`**${IPC_PATH}**`, async (route) => {
      const url = new URL(route.request().url());
      const command = decodeURIComponent(url.pathname.slice(IPC_PATH.length));
      const binary = url.searchParams.get("binary");
      const raw = route.request().postDataBuffer() ?? Buffer.alloc(0);
      const call = binary
        ? { command, args: JSON.parse(url.searchParams.get("args")), body: raw, binary, at: Date.now() }
        : { command, args: JSON.parse(raw.toString("utf8") || "{}"), body: null, binary: null, at: Date.now() };
      calls.push(call);
      const answer = answers[command] ? await answers[command](call) : { error: `Comando desconhecido: ${command}.` };
      if (answer.error !== undefined) {
        await route.fulfill({ status: 500, contentType: "application/json", body: JSON.stringify(answer.error) });
      } else if (answer.bytes) {
        await route.fulfill({ status: 200, contentType: "application/octet-stream", body: answer.bytes });
      } else {
        await route.fulfill({
          status: 200,
          contentType: "application/json",
          body: JSON.stringify(answer.json ?? null),
        });
      }
    });
    const page = await context.newPage();
    page.setDefaultTimeout(SETTLE_TIMEOUT_MS);
    const errors = collectPageErrors(page);
    await page.goto(server.url);
    await page.waitForFunction(() => globalThis.BriselApp !== undefined, null, { timeout: SETTLE_TIMEOUT_MS });
    await body(new AppPage(page, errors, server.url), calls);
  } finally {
    await browser?.close().catch(() => {});
    await server.close();
  }
}

/**
 * The program's pending-PDF queue: the take answers the oldest entry, a read removes the entry with its
 * token (an entry without bytes fails to read, as a file deleted after its hand-over).
 */
class StandInQueue {
  /** @type {Array<{ token: string, name: string, bytes: Buffer|null }>} */
  #entries;

  constructor(entries = []) {
    this.#entries = [...entries];
  }

  add(entry) {
    this.#entries.push(entry);
  }

  get length() {
    return this.#entries.length;
  }

  /** @returns {Record<string, CommandAnswer>} */
  answers() {
    return {
      take_pending_pdf: () => {
        const [front] = this.#entries;
        return { json: front ? { token: front.token, name: front.name, size: front.bytes?.length ?? 0 } : null };
      },
      read_pending_pdf: ({ args }) => {
        const index = this.#entries.findIndex((entry) => entry.token === args.token);
        if (index < 0) {
          return { error: "A solicitação de abertura expirou." };
        }
        const [entry] = this.#entries.splice(index, 1);
        return entry.bytes ? { bytes: entry.bytes } : { error: "Não foi possível ler o arquivo PDF." };
      },
    };
  }
}

/**
 * A later launch: the program queues the PDF, then announces it to the page.
 * @param {AppPage} app
 * @param {StandInQueue} queue
 * @param {{ token: string, name: string, bytes: Buffer|null }} entry
 */
async function handOver(app, queue, entry) {
  queue.add(entry);
  await app.page.evaluate((notice) => __BRISEL_SHELL__.dispatchEvent("pdf-open-requested", notice), {
    token: entry.token,
    name: entry.name,
    size: entry.bytes?.length ?? 0,
  });
}

/** @param {ShellCall[]} calls @param {string} command */
const callsOf = (calls, command) => calls.filter((call) => call.command === command);

/** A promise that never settles: a command still running, as a download that ends the program. */
const never = () => new Promise(() => {});

/** @param {AppPage} app */
const waitForTabs = (app, count) =>
  app.page.waitForFunction((n) => document.querySelectorAll(".document-tab").length === n, count);

describe("desktop bridge", { timeout: 1_500_000 }, () => {
  const pdfs = fixturePdfsBeforeTests();

  test(
    "opens the PDF of the first launch and later ones, saves through the native dialog, blocks reloads, declines an update",
    TEST_TIMEOUT,
    async () => {
      const queue = new StandInQueue([{ token: "1-0", name: "Contrato.pdf", bytes: pdfs.alpha }]);
      const answers = {
        ...queue.answers(),
        "plugin:dialog|save": ({ args }) => ({
          json: args.title === "Exportar comentários" ? "/home/ana/notas.txt" : "C:\\Users\\ana\\Documentos\\cópia.pdf",
        }),
        "plugin:fs|write_file": () => ({ json: null }),
        "plugin:updater|check": () => ({ json: { rid: 7, version: "2.3.0", currentVersion: "2.2.3" } }),
        "plugin:resources|close": () => ({ json: null }),
      };
      await withDesktopPage(answers, async (app, calls) => {
        const prompts = [];
        app.page.on("dialog", (dialog) => {
          prompts.push({ type: dialog.type(), message: dialog.message() });
          void dialog.dismiss();
        });
        await waitForTabs(app, 1);
        await app.waitIdle();
        assert.deepEqual((await app.tabs()).names, ["Contrato.pdf"]);
        assert.equal(await app.page.evaluate(() => typeof BriselDesktopPrint.open), "function");
        const read = callsOf(calls, "read_pending_pdf")[0];
        assert.deepEqual(read.args, { token: "1-0" });

        // Later launches: a new document opens in a tab, the same document twice is shown once, an
        // unreadable one leaves a console line and no tab.
        await handOver(app, queue, { token: "1-1", name: "Depois.pdf", bytes: pdfs.beta });
        await waitForTabs(app, 2);
        await app.waitIdle();
        await handOver(app, queue, { token: "1-2", name: "Depois.pdf", bytes: pdfs.beta });
        await handOver(app, queue, { token: "sumiu", name: "Apagado.pdf", bytes: null });
        await app.page.waitForFunction(() => window.__outputs.toasts.includes("Este PDF já estava aberto."));
        await app.waitIdle();
        assert.deepEqual((await app.tabs()).names, ["Contrato.pdf", "Depois.pdf"]);
        await waitUntil(() => queue.length === 0);
        assert.deepEqual(
          callsOf(calls, "read_pending_pdf").map((call) => call.args.token),
          ["1-0", "1-1", "1-2", "sumiu"],
        );
        // The queue empties when the read is answered; the page logs its failure a moment later.
        const unreadableLogged = () =>
          app.errors.some(
            (error) =>
              error.startsWith("Falha ao abrir o PDF solicitado pelo Windows.") &&
              error.includes("Não foi possível ler"),
          );
        await waitUntil(unreadableLogged).catch(() => {});
        assert.ok(unreadableLogged(), app.errors.join("\n"));

        // The update offer comes 3 s after the start, and declining it releases the handle.
        await waitUntil(() => callsOf(calls, "plugin:resources|close").length === 1);
        const check = callsOf(calls, "plugin:updater|check")[0];
        assert.deepEqual(check.args, { timeout: 15000 });
        assert.ok(check.at - read.at >= 2900, `the check came ${check.at - read.at} ms after the first open`);
        assert.deepEqual(prompts, [
          {
            type: "confirm",
            message:
              "A versão 2.3.0 do Brisel PDF está disponível.\n\nEscolha OK para baixar agora e reiniciar depois.\nEscolha Cancelar para lembrar na próxima abertura.",
          },
        ]);
        assert.deepEqual(callsOf(calls, "plugin:resources|close")[0].args, { rid: 7 });
        assert.equal(callsOf(calls, "plugin:updater|download_and_install").length, 0);

        // Saving a marked copy: the native dialog, then the bytes as the raw body of one write.
        await app.clickTab("Depois");
        await app.page.click("#exportButton");
        await app.page.waitForFunction(() =>
          document.getElementById("statusText").textContent.startsWith("Cópia marcada salva"),
        );
        assert.equal(await app.text("statusText"), "Cópia marcada salva como cópia.pdf.");
        const [dialogCall] = callsOf(calls, "plugin:dialog|save");
        assert.deepEqual(dialogCall.args, {
          title: "Salvar cópia marcada",
          defaultPath: "Depois-marcado.pdf",
          filters: [{ name: "Documento PDF", extensions: ["pdf"] }],
        });
        const [write] = callsOf(calls, "plugin:fs|write_file");
        assert.deepEqual([write.args, write.binary], [{ path: "C:\\Users\\ana\\Documentos\\cópia.pdf" }, "data"]);
        assert.equal(write.body.subarray(0, 5).toString("latin1"), "%PDF-");

        // The comments text: a byte-order mark before the UTF-8 text, no extension added.
        const textResult = await app.page.evaluate(() => BriselTextSave.save("Ação", "comentarios"));
        assert.deepEqual(textResult, { status: "saved", fileName: "notas.txt" });
        const textDialog = callsOf(calls, "plugin:dialog|save")[1];
        assert.deepEqual(textDialog.args, {
          title: "Exportar comentários",
          defaultPath: "comentarios",
          filters: [{ name: "Arquivo de texto", extensions: ["txt"] }],
        });
        assert.deepEqual(
          [...callsOf(calls, "plugin:fs|write_file")[1].body],
          [0xef, 0xbb, 0xbf, ...Buffer.from("Ação")],
        );

        // Reload keys stop in the bridge; other keys go on to the page's own listeners.
        await app.page.evaluate(() => {
          window.survivesReload = true;
          window.keysSeen = [];
          addEventListener("keydown", (event) => window.keysSeen.push(event.key));
          addEventListener("keydown", (event) => window.keysSeen.push(`captured ${event.key}`), { capture: true });
        });
        for (const key of ["F5", "Control+r", "Control+Shift+R", "Meta+r", "Shift+F5", "Alt+r"]) {
          await app.page.keyboard.press(key);
        }
        await app.page.waitForTimeout(500);
        assert.equal(await app.page.evaluate(() => window.survivesReload), true, "the page was not reloaded");
        const seen = (await app.page.evaluate(() => window.keysSeen)).filter(
          (key) => !/Control|Shift|Meta|Alt/.test(key),
        );
        assert.deepEqual(seen, ["captured r", "r"], "only Alt+R passes the bridge");
        const expected = /^(Falha ao abrir o PDF solicitado|Failed to load resource)/;
        assert.deepEqual(
          app.errors.filter((error) => !expected.test(error)),
          [],
        );
      });
    },
  );

  test(
    "closing the window asks for each changed tab; an update accepted starts its download",
    TEST_TIMEOUT,
    async () => {
      const answers = {
        take_pending_pdf: () => ({ json: null }),
        "plugin:window|destroy": () => ({ json: null }),
        "plugin:updater|check": () => ({ json: { rid: 3, version: "2.4.0" } }),
        "plugin:updater|download_and_install": never,
      };
      await withDesktopPage(answers, async (app, calls) => {
        app.page.on("dialog", (dialog) => void dialog.accept());
        await waitUntil(() => callsOf(calls, "plugin:updater|download_and_install").length === 1);
        assert.deepEqual(callsOf(calls, "plugin:updater|download_and_install")[0].args, { rid: 3 });
        assert.equal(await app.text("statusText"), "Baixando atualização segura…");

        const requestClose = () => app.page.evaluate(() => __BRISEL_SHELL__.requestClose());
        assert.equal(await requestClose(), true, "with no document the window closes at once");

        const chooser = app.page.waitForEvent("filechooser");
        await app.page.click("#openButton");
        await (
          await chooser
        ).setFiles(
          ["alpha", "beta"].map((label) => ({
            name: `${label}.pdf`,
            mimeType: "application/pdf",
            buffer: pdfs[label],
          })),
        );
        await waitForTabs(app, 2);
        await app.waitIdle();
        await drawLine(app);
        await app.clickTab("alpha");
        await drawLine(app);
        await app.clickTab("beta");

        // Keep editing on the second changed tab: the window stays, the first tab's decision stands.
        const closing = app.page.evaluate(() =>
          __BRISEL_SHELL__.requestClose().then((closes) => (window.closeAnswer = closes)),
        );
        await app.page.waitForFunction(() => document.getElementById("unsavedDialog").open);
        assert.equal((await app.tabs()).current, "alpha.pdf", "the first changed tab in bar order is shown");
        assert.equal(await app.text("unsavedDialogTitle"), "Alterações em \u201calpha.pdf\u201d");
        assert.equal(
          await app.page.evaluate(() => BriselApp.resolveUnsavedChanges()),
          false,
          "a second request is refused",
        );
        await app.page.click('[data-unsaved-action="keep-draft"]');
        await app.page.waitForFunction(() =>
          document.getElementById("unsavedDialogTitle").textContent.includes("beta.pdf"),
        );
        await app.page.waitForFunction(() => document.getElementById("unsavedDialog").open);
        await app.page.click('[data-unsaved-action="cancel"]');
        await closing;
        assert.equal(await app.page.evaluate(() => window.closeAnswer), false, "the close was held");
        assert.deepEqual(await app.tabs(), {
          names: ["alpha.pdf", "beta.pdf"],
          current: "beta.pdf",
          dirty: ["beta.pdf"],
        });
        assert.equal(callsOf(calls, "plugin:window|destroy").length, 0);

        // Settling the last changed tab destroys the window.
        const second = app.page.evaluate(() => __BRISEL_SHELL__.requestClose());
        await app.page.waitForFunction(() => document.getElementById("unsavedDialog").open);
        await app.page.click('[data-unsaved-action="keep-draft"]');
        assert.equal(await second, false, "the page closes the window itself");
        await waitUntil(() => callsOf(calls, "plugin:window|destroy").length === 1);
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test(
    "an accepted update whose download fails ends the download's status with the failure text",
    TEST_TIMEOUT,
    async () => {
      const answers = {
        take_pending_pdf: () => ({ json: null }),
        "plugin:updater|check": () => ({ json: { rid: 5, version: "2.4.0" } }),
        "plugin:updater|download_and_install": () => ({
          error: "A assinatura da atualização não confere com o arquivo baixado.",
        }),
      };
      await withDesktopPage(answers, async (app, calls) => {
        const warnings = [];
        app.page.on("console", (message) => message.type() === "warning" && warnings.push(message.text()));
        app.page.on("dialog", (dialog) => void dialog.accept());
        await waitUntil(() => callsOf(calls, "plugin:updater|download_and_install").length === 1);
        await app.page.waitForFunction(
          () => document.getElementById("statusText").textContent !== "Baixando atualização segura…",
        );
        assert.equal(await app.text("statusText"), "A verificação de atualizações não pôde ser concluída.");
        const statuses = await app.page.evaluate(() => window.__outputs.statuses);
        assert.deepEqual(statuses.slice(-2), [
          "Baixando atualização segura…",
          "A verificação de atualizações não pôde ser concluída.",
        ]);
        await waitUntil(() => warnings.length > 0);
        assert.match(warnings[0], /^A verificação de atualizações não pôde ser concluída\./);
        // The browser reports the refused command's answer itself; nothing else went wrong.
        assert.deepEqual(
          app.errors.filter((error) => !error.startsWith("Failed to load resource")),
          [],
        );
      });
    },
  );

  test(
    "a first-launch PDF that cannot be read ends the start with its message; the page stays usable",
    TEST_TIMEOUT,
    async () => {
      const queue = new StandInQueue([{ token: "9-0", name: "Apagado.pdf", bytes: null }]);
      const answers = { ...queue.answers(), "plugin:updater|check": () => ({ json: null }) };
      await withDesktopPage(answers, async (app, calls) => {
        await app.page.waitForFunction(
          () => document.getElementById("statusText").textContent === "Não foi possível iniciar o brisel.",
        );
        await app.page.waitForTimeout(4000);
        assert.equal(callsOf(calls, "plugin:updater|check").length, 0, "no update check after a failed start");
        assert.ok(
          app.errors.some((error) => error.startsWith("Falha ao iniciar o brisel de PDF.")),
          app.errors.join("\n"),
        );
        assert.deepEqual((await app.tabs()).names, []);
        assert.equal(
          await app.page.evaluate(() => typeof BriselDesktopPrint.open),
          "function",
          "what came first stays",
        );
      });
    },
  );

  test(
    "opens every PDF queued before the page subscribed, oldest first, each in its own tab",
    TEST_TIMEOUT,
    async () => {
      // Two later launches came while the page was loading: their notices reached no listener.
      const queue = new StandInQueue([
        { token: "2-0", name: "Primeiro.pdf", bytes: pdfs.alpha },
        { token: "2-1", name: "Segundo.pdf", bytes: pdfs.beta },
      ]);
      const answers = { ...queue.answers(), "plugin:updater|check": () => ({ json: null }) };
      await withDesktopPage(answers, async (app, calls) => {
        await waitForTabs(app, 2);
        await app.waitIdle();
        assert.deepEqual((await app.tabs()).names, ["Primeiro.pdf", "Segundo.pdf"]);
        assert.equal(queue.length, 0);
        await waitUntil(() => callsOf(calls, "plugin:updater|check").length === 1);
        assert.deepEqual(app.errors, []);
      });
    },
  );

  test(
    "a PDF handed over while the start takes the queue is read once and the start succeeds",
    TEST_TIMEOUT,
    async () => {
      const queue = new StandInQueue();
      const { take_pending_pdf: take, read_pending_pdf: read } = queue.answers();
      let resolvePage;
      const pageReady = new Promise((resolve) => (resolvePage = resolve));
      let takes = 0;
      const answers = {
        // The hand-over lands between the subscription and the start's first take: the notice arrives
        // while that take is on its way, and the take then answers the same entry.
        take_pending_pdf: async (call) => {
          takes += 1;
          if (takes === 1) {
            await handOver(await pageReady, queue, { token: "3-0", name: "Durante.pdf", bytes: pdfs.alpha });
          }
          return take(call);
        },
        read_pending_pdf: read,
        "plugin:updater|check": () => ({ json: null }),
      };
      await withDesktopPage(answers, async (app, calls) => {
        resolvePage(app);
        await waitForTabs(app, 1);
        await app.waitIdle();
        await waitUntil(() => callsOf(calls, "plugin:updater|check").length === 1);
        assert.deepEqual(
          callsOf(calls, "read_pending_pdf").map((call) => call.args.token),
          ["3-0"],
        );
        assert.deepEqual((await app.tabs()).names, ["Durante.pdf"]);
        assert.notEqual(await app.text("statusText"), "Não foi possível iniciar o brisel.");
        assert.deepEqual(app.errors, []);
      });
    },
  );
});

/**
 * Polls a condition of the test's own state.
 * @param {() => boolean} condition
 * @param {number} [timeoutMs]
 */
async function waitUntil(condition, timeoutMs = SETTLE_TIMEOUT_MS) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) {
      throw new Error("the condition did not come true in time");
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
