import { describe, test } from "node:test";
import assert from "node:assert/strict";

import {
  serializeAnnotations,
  STORAGE_PREFIX,
  WebAnnotationStorage,
} from "../../../web/src/engine/drafts/draft-store.js";
import { shareAnnotations, snapshotAnnotations } from "../../../web/src/engine/records.js";
import {
  DRAFT_PART_BYTES,
  REMOVE_DRAFT_COMMAND,
  storeDraft,
  WRITE_DRAFT_COMMAND,
  WRITE_DRAFT_PART_COMMAND,
} from "../../../web/src/platform/draft-commands.js";
import { DraftWriteReceiver } from "../../../web/src/platform/draft-write-receiver.js";
import {
  DRAFT_MESSAGE_CHARS,
  DRAFT_WRITER_STOPPED,
  WorkerDraftWriter,
} from "../../../web/src/platform/draft-writer.js";
import { ShellDraftStorage } from "../../../web/src/platform/shell-draft-storage.js";
import { draftChanges, firstDraft } from "../../support/draft-changes.js";
import { inProcessDraftWorker } from "../../support/draft-writer.js";

/**
 * The program's draft commands, each answered when the test says: `answer(index, error?)` settles the
 * call made `index`-th (any order), `disk` holds what was written.
 */
function fakeProgram() {
  const disk = new Map();
  const calls = [];
  const invoke = (command, args = {}, options = {}) =>
    new Promise((resolve, reject) => {
      assert.ok(command !== WRITE_DRAFT_COMMAND || options.textBody === "value", "the value goes as the raw body");
      calls.push({ command, key: args.key, value: args.value, resolve, reject });
    });
  const answer = async (index, error) => {
    const call = calls[index];
    if (error) {
      call.reject(error);
    } else {
      if (call.command === WRITE_DRAFT_COMMAND) {
        call.key && disk.set(call.key, call.value);
      } else {
        disk.delete(call.key);
      }
      call.resolve(null);
    }
    // Lets the answer cross back to the page.
    await new Promise((done) => setTimeout(done, 0));
  };
  return { invoke, calls, disk, answer };
}

function writerOver(program) {
  const worker = inProcessDraftWorker(program.invoke);
  return { worker, writer: new WorkerDraftWriter({ worker, ipcBaseUrl: "ipc://localhost/" }) };
}

/** How each settled: "written", or the failure. */
const outcome = (promise) =>
  promise.then(
    () => "written",
    (error) => error,
  );

describe("the draft writer's worker", () => {
  test("gets only the pieces that changed since the key's last write, and writes the whole text", async () => {
    const program = fakeProgram();
    const { worker, writer } = writerOver(program);
    const steps = [
      { key: "a", pieces: ["{", "[1]", ",", "[2]", "}"], posted: ["{", "[1]", ",", "[2]", "}"] },
      { key: "a", pieces: ["{", "[1]", ",", "[2,3]", "}"], posted: [0, 1, 2, "[2,3]", 4] },
      { key: "a", pieces: ["{", "[2,3]", ",", "[1]", "}"], posted: [0, 3, 2, 1, 4] },
      { key: "b", pieces: ["{", "[1]", "}"], posted: ["{", "[1]", "}"], note: "another key reuses nothing" },
      { key: "a", pieces: null, posted: null },
      { key: "a", pieces: ["{", "[1]", "}"], posted: ["{", "[1]", "}"], note: "a removal forgets the pieces" },
    ];
    for (const [index, { key, pieces, posted, note }] of steps.entries()) {
      const written = pieces ? writer.write(key, pieces) : writer.remove(key);
      assert.deepEqual(worker.posted[index].pieces, posted, note ?? `step ${index}`);
      await program.answer(index);
      await written;
      assert.equal(program.disk.get(key), pieces?.join(""), `the program has step ${index}`);
    }
    assert.deepEqual(
      program.calls.map(({ command }) => command),
      [...Array(4).fill(WRITE_DRAFT_COMMAND), REMOVE_DRAFT_COMMAND, WRITE_DRAFT_COMMAND],
    );
  });

  test("answers reach their own writes whatever the order the program answers in", async () => {
    const program = fakeProgram();
    const { writer } = writerOver(program);
    const writes = ["a", "b", "c"].map((key) => outcome(writer.write(key, [key])));
    await program.answer(2);
    await program.answer(0, "Sem espaço no disco.");
    await program.answer(1, new TypeError("Load failed"));
    assert.deepEqual(await Promise.all(writes), ["Sem espaço no disco.", "TypeError: Load failed", "written"]);
  });

  test("once the worker fails, the writes waiting for it and every later one fail, and nothing more is posted", async () => {
    const program = fakeProgram();
    const { worker, writer } = writerOver(program);
    const waiting = outcome(writer.write("a", ["1"]));
    const error = console.error;
    console.error = () => {};
    try {
      worker.fail(new Event("error"));
    } finally {
      console.error = error;
    }
    assert.equal(await waiting, DRAFT_WRITER_STOPPED);
    assert.equal(await outcome(writer.write("a", ["2"])), DRAFT_WRITER_STOPPED);
    assert.equal(await outcome(writer.remove("a")), DRAFT_WRITER_STOPPED);
    assert.equal(worker.posted.length, 1);
  });

  test("a write with more new text than a message carries crosses in several, one a turn; a write made meanwhile follows it", async () => {
    // The program answers every call at once; a key's calls (parts, then the write) join into its text.
    const sent = [];
    const invoke = async (command, args) => {
      sent.push(args);
      return null;
    };
    const stored = (key) =>
      Buffer.concat(sent.filter((args) => args.key === key).map(({ value }) => Buffer.from(value))).toString("utf8");
    const worker = inProcessDraftWorker(invoke);
    const turns = [];
    const writer = new WorkerDraftWriter({ worker, ipcBaseUrl: "", nextTurn: (callback) => turns.push(callback) });
    const page = (fill) => fill.repeat(DRAFT_MESSAGE_CHARS / 2);
    const large = ["{", page("a"), ",", page("b"), ",", page("c"), "}"];
    const first = outcome(writer.write("doc", large));
    const second = outcome(writer.write("other", ["{}"]));
    assert.equal(worker.posted.length, 1, "one message in this turn");
    while (turns.length > 0) {
      turns.shift()();
    }
    assert.deepEqual(
      worker.posted.map(({ key, more }) => [key, more === true]),
      [
        ["doc", true],
        ["doc", true],
        ["doc", false],
        ["other", false],
      ],
    );
    assert.ok(worker.posted.every(({ pieces }) => pieces.join("").length <= DRAFT_MESSAGE_CHARS + 1));
    assert.deepEqual(await Promise.all([first, second]), ["written", "written"]);
    assert.equal(stored("doc"), large.join(""));
    assert.equal(stored("other"), "{}");

    // Its pieces are the key's last, whichever message brought them.
    sent.length = 0;
    const next = outcome(writer.write("doc", [...large.slice(0, -1), ",[1]}"]));
    assert.deepEqual(
      worker.posted.at(-1).pieces.filter((piece) => typeof piece === "string"),
      [",[1]}"],
    );
    assert.equal(await next, "written");
    assert.equal(stored("doc"), [...large.slice(0, -1), ",[1]}"].join(""));
  });

  test("a write naming a piece the worker does not have is refused, not written with a gap", async () => {
    const program = fakeProgram();
    const receiver = new DraftWriteReceiver({ invokeThrough: (_bridge, ...call) => program.invoke(...call) });
    const answer = await receiver.receive({ id: 7, ipcBaseUrl: "ipc://localhost/", key: "a", pieces: ["{", 1, "}"] });
    assert.equal(answer.id, 7);
    assert.match(answer.error, /a/);
    assert.equal(program.calls.length, 0);
  });
});

describe("drafts written through the worker", () => {
  test("the program holds exactly the stored form after every change, also when waiting writes are replaced", async () => {
    const program = fakeProgram();
    const store = new WebAnnotationStorage(
      new ShellDraftStorage({
        writer: new WorkerDraftWriter({ worker: inProcessDraftWorker(program.invoke), ipcBaseUrl: "" }),
      }),
    );
    let state = snapshotAnnotations(firstDraft());
    let answered = 0;
    for (const [index, [label, change]] of draftChanges.entries()) {
      state = snapshotAnnotations(change(state));
      const map = shareAnnotations(state);
      store.save("doc", map);
      // Two of every three changes are saved while a write is under way: the later replaces the earlier.
      if (index % 3 === 2 || index === draftChanges.length - 1) {
        while (answered < program.calls.length) {
          await program.answer(answered++);
        }
        assert.deepEqual((await store.settle(["doc"])).failed, [], label);
        assert.equal(program.disk.get(`${STORAGE_PREFIX}doc`), serializeAnnotations(map), label);
      }
    }
    assert.ok(program.calls.length < draftChanges.length, "replaced values were never written");
  });
});

describe("a large draft", () => {
  /** A text of `length` characters with two- and four-byte characters across every part's boundary. */
  const textOf = (length) => {
    const around = "ção😀";
    let text = "";
    while (text.length < length) {
      const boundary = DRAFT_PART_BYTES * (Math.floor(text.length / DRAFT_PART_BYTES) + 1);
      text += "x".repeat(Math.max(0, Math.min(length, boundary - 3) - text.length)) + around;
    }
    return text.slice(0, length);
  };
  const cases = [
    { name: "up to one part's size goes in one call, as text", length: DRAFT_PART_BYTES, calls: 1 },
    { name: "above it crosses in parts that join into its UTF-8 bytes", length: 2.5 * DRAFT_PART_BYTES, calls: 3 },
  ];
  for (const { name, length, calls } of cases) {
    test(name, async () => {
      const sent = [];
      const invoke = async (command, args, options) => {
        sent.push({ command, args, options });
        return null;
      };
      const value = textOf(length);
      await storeDraft(invoke, "k", value);
      assert.equal(sent.length, calls);
      const [last] = sent.slice(-1);
      assert.equal(last.command, WRITE_DRAFT_COMMAND);
      if (calls === 1) {
        assert.deepEqual(last, {
          command: WRITE_DRAFT_COMMAND,
          args: { key: "k", value },
          options: { textBody: "value" },
        });
        return;
      }
      const parts = sent.slice(0, -1);
      assert.ok(parts.every(({ command }) => command === WRITE_DRAFT_PART_COMMAND));
      assert.deepEqual(
        parts.map(({ args }) => args.offset),
        parts.map((_, index) => index * DRAFT_PART_BYTES),
      );
      assert.equal(last.args.parts, parts.length * DRAFT_PART_BYTES);
      const bytes = Buffer.concat(sent.map(({ args }) => args.value));
      assert.equal(bytes.toString("utf8"), value);
    });
  }
});
