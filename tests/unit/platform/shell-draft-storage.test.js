import { describe, test } from "node:test";
import assert from "node:assert/strict";

import { STORAGE_PREFIX, WebAnnotationStorage } from "../../../web/src/engine/drafts/draft-store.js";
import {
  READ_DRAFTS_COMMAND,
  REMOVE_DRAFT_COMMAND,
  WRITE_DRAFT_COMMAND,
} from "../../../web/src/platform/draft-commands.js";
import {
  copyLocalStorageDrafts,
  LOCAL_STORAGE_COPIED_KEY,
  ShellDraftStorage,
} from "../../../web/src/platform/shell-draft-storage.js";
import { penDraft } from "../../support/records.js";
import { inProcessDraftWriter } from "../../support/draft-writer.js";

/**
 * The program's draft commands with answers the test releases one at a time: `calls` lists what the page
 * sent, `answer(error?)` settles the oldest call still open.
 */
function fakeProgram(stored = {}) {
  const disk = new Map(Object.entries(stored));
  const calls = [];
  const open = [];
  const decoder = new TextDecoder();
  const invoke = (command, args = {}, { textBody } = {}) => {
    if (command === READ_DRAFTS_COMMAND) {
      return Promise.resolve(Object.fromEntries(disk));
    }
    if (command === WRITE_DRAFT_COMMAND) {
      // The program reads the value from the raw body: bytes, or a text the engine sends as UTF-8.
      assert.ok(textBody === "value" || args.value instanceof Uint8Array, "the value goes as the raw body");
    }
    const value = typeof args.value === "string" ? args.value : args.value ? decoder.decode(args.value) : null;
    const call = { command, key: args.key, value };
    calls.push(call);
    return new Promise((resolve, reject) => open.push({ call, resolve, reject }));
  };
  const answer = async (error) => {
    const next = open.shift();
    assert.ok(next, "a call waits for its answer");
    if (error) {
      next.reject(error);
    } else {
      if (next.call.command === WRITE_DRAFT_COMMAND) {
        disk.set(next.call.key, next.call.value);
      } else {
        disk.delete(next.call.key);
      }
      next.resolve(null);
    }
    // Lets the page react to the answer.
    await new Promise((done) => setTimeout(done, 0));
  };
  return {
    invoke,
    /** The page's draft files over this program, written through the draft writer's worker. */
    open: () => ShellDraftStorage.open({ invoke, writer: inProcessDraftWriter(invoke) }),
    calls,
    disk,
    answer,
    get openCalls() {
      return open.length;
    },
  };
}

describe("the desktop program's draft files", () => {
  test("open with the drafts on disk and read them without a call", async () => {
    const program = fakeProgram({
      [`${STORAGE_PREFIX}doc`]: JSON.stringify({ version: 2, annotations: penDraft("a") }),
    });
    const store = new WebAnnotationStorage(await program.open());
    assert.deepEqual(store.load("doc"), penDraft("a"));
    assert.equal(program.calls.length, 0);
  });

  test("a draft counts as stored only once the program has answered its write", async () => {
    const program = fakeProgram();
    const store = new WebAnnotationStorage(await program.open());
    store.save("doc", penDraft("a"));
    assert.equal(store.isDraftStored("doc"), false);
    assert.equal(store.landing, true);
    const settled = store.settle(["doc"]);
    await program.answer();
    assert.deepEqual(await settled, { failed: [] });
    assert.equal(store.isDraftStored("doc"), true);
    assert.equal(store.landing, false);
  });

  test("writes of one draft go one at a time and in order, and the latest waiting value replaces the others", async () => {
    const program = fakeProgram();
    const storage = await program.open();
    const store = new WebAnnotationStorage(storage);
    store.save("doc", penDraft("1"));
    store.save("doc", penDraft("2"));
    store.save("doc", penDraft("3"));
    store.save("other", penDraft("x"));
    assert.equal(program.openCalls, 2, "one write of each draft at a time");
    await program.answer();
    assert.equal(store.isDraftStored("doc"), false, "the latest value is not written yet");
    await program.answer();
    await program.answer();
    assert.deepEqual(
      program.calls.map(({ key, value }) => [key, JSON.parse(value).annotations[1][0].id]),
      [
        [`${STORAGE_PREFIX}doc`, "1"],
        [`${STORAGE_PREFIX}other`, "x"],
        [`${STORAGE_PREFIX}doc`, "3"],
      ],
    );
    assert.equal(store.isDraftStored("doc"), true);
    assert.equal(JSON.parse(program.disk.get(`${STORAGE_PREFIX}doc`)).annotations[1][0].id, "3");
  });

  test("a write the program refuses leaves the draft unstored until a later write lands", async () => {
    const program = fakeProgram();
    const store = new WebAnnotationStorage(await program.open());
    store.save("doc", penDraft("1"));
    const settled = store.settle(["doc"]);
    await program.answer("Não foi possível gravar o rascunho das anotações.");
    assert.deepEqual(await settled, {
      failed: [{ documentId: "doc", error: "Não foi possível gravar o rascunho das anotações." }],
    });
    assert.equal(store.isDraftStored("doc"), false);
    store.save("doc", penDraft("2"));
    await program.answer();
    assert.deepEqual((await store.settle(["doc"])).failed, []);
    assert.equal(store.isDraftStored("doc"), true);
  });

  test("a discarded draft is removed from disk, after the write before it", async () => {
    const program = fakeProgram();
    const store = new WebAnnotationStorage(await program.open());
    store.save("doc", penDraft("1"));
    store.clear("doc");
    assert.deepEqual(store.load("doc"), {});
    await program.answer();
    await program.answer();
    assert.deepEqual(
      program.calls.map(({ command }) => command),
      [WRITE_DRAFT_COMMAND, REMOVE_DRAFT_COMMAND],
    );
    assert.equal(program.disk.has(`${STORAGE_PREFIX}doc`), false);
  });
});

/** A local storage with the members the copy reads. */
function localStorageWith(entries) {
  const items = new Map(Object.entries(entries));
  return {
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => items.set(key, value),
    removeItem: (key) => items.delete(key),
  };
}

describe("drafts of local storage", () => {
  test("are copied once into the program's files, and a draft already there is kept", async () => {
    const program = fakeProgram({ [`${STORAGE_PREFIX}both`]: "do programa" });
    const local = localStorageWith({
      [`${STORAGE_PREFIX}old`]: "antigo",
      [`${STORAGE_PREFIX}both`]: "do navegador",
      "brisel-tool-settings": "{}",
    });
    const storage = await program.open();
    const copied = copyLocalStorageDrafts({ from: local, to: storage, prefixes: [STORAGE_PREFIX] });
    await program.answer();
    await program.answer();
    await copied;
    assert.equal(program.disk.get(`${STORAGE_PREFIX}old`), "antigo");
    assert.equal(program.disk.get(`${STORAGE_PREFIX}both`), "do programa");
    assert.equal(program.disk.has("brisel-tool-settings"), false);
    assert.ok(program.disk.has(LOCAL_STORAGE_COPIED_KEY));

    // A draft discarded since then does not come back at the next start.
    program.disk.delete(`${STORAGE_PREFIX}old`);
    const reopened = await program.open();
    await copyLocalStorageDrafts({ from: local, to: reopened, prefixes: [STORAGE_PREFIX] });
    assert.equal(reopened.getItem(`${STORAGE_PREFIX}old`), null);
  });

  test("a copy that cannot be written is not marked done", async () => {
    const program = fakeProgram();
    const storage = await program.open();
    const copied = copyLocalStorageDrafts({
      from: localStorageWith({ [`${STORAGE_PREFIX}old`]: "antigo" }),
      to: storage,
      prefixes: [STORAGE_PREFIX],
    });
    const refused = assert.rejects(copied);
    await program.answer("somente leitura");
    await refused;
    assert.equal(program.disk.has(LOCAL_STORAGE_COPIED_KEY), false);
    assert.equal(storage.getItem(`${STORAGE_PREFIX}old`), "antigo", "the draft still opens in this run");
  });
});
