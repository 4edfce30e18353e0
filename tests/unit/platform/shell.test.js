import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { isDesktopRuntime } from "../../../web/src/platform/desktop-runtime.js";
import { encodeCall, invoke, listen } from "../../../web/src/platform/shell.js";

const BASE = "ipc://localhost/";

describe("encodeCall", () => {
  it("sends named arguments as a JSON body", () => {
    assert.deepEqual(encodeCall(BASE, "read_pending_pdf", { token: "1-0" }), {
      url: "ipc://localhost/read_pending_pdf",
      body: '{"token":"1-0"}',
    });
    assert.deepEqual(encodeCall(BASE, "take_pending_pdf"), { url: "ipc://localhost/take_pending_pdf", body: "{}" });
  });

  it("sends one byte array as the raw body and the rest in the query", () => {
    const backing = new Uint8Array([9, 1, 2, 3, 9]);
    const view = backing.subarray(1, 4);
    const { url, body } = encodeCall(BASE, "open_pdf_for_print", { bytes: view, suggestedName: "a&b?.pdf" });
    const query = new URL(url.replace("ipc:", "http:")).searchParams;
    assert.equal(query.get("binary"), "bytes");
    assert.deepEqual(JSON.parse(query.get("args")), { suggestedName: "a&b?.pdf" });
    assert.ok(body instanceof ArrayBuffer);
    assert.deepEqual([...new Uint8Array(body)], [1, 2, 3]); // exactly the view's bytes, not its backing buffer
  });

  it("sends a text named as the body raw, for the engine to encode, and the rest in the query", () => {
    const { url, body } = encodeCall(
      BASE,
      "plugin:drafts|write",
      { key: "k&=?", value: '{"a":"ç"}' },
      { textBody: "value" },
    );
    const query = new URL(url.replace("ipc:", "http:")).searchParams;
    assert.equal(query.get("binary"), "value");
    assert.deepEqual(JSON.parse(query.get("args")), { key: "k&=?" });
    assert.equal(body, '{"a":"ç"}');
    // Only a text is taken so: anything else travels as it would without the option.
    assert.equal(encodeCall(BASE, "x", { value: 5 }, { textBody: "value" }).body, '{"value":5}');
  });

  it("keeps plain number arrays as JSON and sends a second byte array as numbers", () => {
    assert.equal(encodeCall(BASE, "x", { bytes: [1, 2] }).body, '{"bytes":[1,2]}');
    const { url, body } = encodeCall(BASE, "x", { a: new Uint8Array([1]).buffer, b: new Uint8Array([7, 8]) });
    assert.equal(new Uint8Array(body)[0], 1);
    assert.deepEqual(JSON.parse(new URL(url.replace("ipc:", "http:")).searchParams.get("args")), { b: [7, 8] });
  });

  it("escapes the command name", () => {
    assert.equal(encodeCall(BASE, "plugin:window|destroy").url, "ipc://localhost/plugin%3Awindow%7Cdestroy");
  });
});

describe("the bridge object", () => {
  // The mode counts the property whatever its value; commands need a real bridge object.
  const cases = [
    { name: "absent", install: false, desktop: false },
    { name: "undefined", value: undefined, desktop: true },
    { name: "null", value: null, desktop: true },
    { name: "a text", value: "shell", desktop: true },
  ];
  for (const { name, install = true, value, desktop } of cases) {
    it(`${name}: desktop mode is ${desktop}, and commands are refused`, async () => {
      if (install) {
        globalThis.__BRISEL_SHELL__ = value;
      }
      try {
        assert.equal(isDesktopRuntime(), desktop);
        await assert.rejects(invoke("take_pending_pdf"), /programa de desktop/);
        await assert.rejects(
          listen("pdf-open-requested", () => {}),
          /programa de desktop/,
        );
      } finally {
        delete globalThis.__BRISEL_SHELL__;
      }
    });
  }

  it("an object: desktop mode, and events go through it", async () => {
    const stop = () => {};
    globalThis.__BRISEL_SHELL__ = {
      ipcBaseUrl: BASE,
      listen: (event) => (event === "pdf-open-requested" ? stop : null),
    };
    try {
      assert.equal(isDesktopRuntime(), true);
      assert.equal(await listen("pdf-open-requested", () => {}), stop);
    } finally {
      delete globalThis.__BRISEL_SHELL__;
    }
  });
});

describe("a large byte reply held by the program", () => {
  const SIZE = 8 * 5 + 3; // a multiple of neither the part count nor any piece size
  const PARTS = 8;
  const bytes = Uint8Array.from({ length: SIZE }, (_, i) => (i * 7 + 3) & 0xff);
  const share = Math.ceil(SIZE / PARTS);
  const held = () =>
    new Response(JSON.stringify({ id: 4, size: SIZE, parts: PARTS }), {
      headers: { "content-type": "application/vnd.brisel.reply-parts+json" },
    });
  const part = (index, { short = false } = {}) =>
    new Response(bytes.slice(index * share, Math.min(SIZE, (index + 1) * share) - (short ? 1 : 0)), {
      headers: { "content-type": "application/octet-stream" },
    });

  /**
   * Runs `invoke("read_pending_pdf")` against a program that holds the reply, with the bridge's direct
   * receiver when given, and answers the outcome and the addresses fetched.
   */
  async function readHeld({ receive, shortPart }) {
    const fetched = [];
    const realFetch = globalThis.fetch;
    globalThis.fetch = async (url) => {
      fetched.push(String(url).slice(BASE.length));
      const match = /^\.reply\/4\/(\d)$/.exec(String(url).slice(BASE.length));
      return match ? part(Number(match[1]), { short: Number(match[1]) === shortPart }) : held();
    };
    globalThis.__BRISEL_SHELL__ = { ipcBaseUrl: BASE, ...(receive ? { receiveReplyBytes: receive } : {}) };
    try {
      const reply = await invoke("read_pending_pdf", { token: "1-0" });
      return { bytes: [...new Uint8Array(reply)], fetched };
    } catch (error) {
      return { error, fetched };
    } finally {
      globalThis.fetch = realFetch;
      delete globalThis.__BRISEL_SHELL__;
    }
  }

  const INCOMPLETE = "A resposta do programa chegou incompleta.";
  const cases = [
    {
      name: "taken whole through the bridge, with no part fetched",
      receive: async (id) => (id === 4 ? bytes.slice().buffer : new ArrayBuffer(0)),
      expected: { bytes: [...bytes], fetched: ["read_pending_pdf"] },
    },
    {
      name: "taken whole but of another size: refused",
      receive: async () => bytes.slice(1).buffer,
      expected: { error: INCOMPLETE, fetched: ["read_pending_pdf"] },
    },
    {
      name: "refused by the program: its message",
      receive: async () => Promise.reject("Chamada recusada: resposta desconhecida."),
      expected: { error: "Chamada recusada: resposta desconhecida.", fetched: ["read_pending_pdf"] },
    },
    {
      name: "without the bridge's receiver: in parts, joined in order",
      expected: {
        bytes: [...bytes],
        fetched: ["read_pending_pdf", ...Array.from({ length: PARTS }, (_, i) => `.reply/4/${i}`)],
      },
    },
    {
      name: "in parts, one of them short: refused",
      shortPart: 3,
      expected: { error: INCOMPLETE },
    },
  ];
  for (const { name, receive, shortPart, expected } of cases) {
    it(name, async () => {
      const outcome = await readHeld({ receive, shortPart });
      if (!("fetched" in expected)) {
        delete outcome.fetched;
      }
      assert.deepEqual(outcome, expected);
    });
  }
});
