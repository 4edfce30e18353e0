// The autosave of drafts over the real draft store: when a write is made, what it says, and what it
// reports while the desktop program's write is still on its way to the disk.
import { describe, test } from "node:test";
import assert from "node:assert/strict";

import { STORAGE_PREFIX, WebAnnotationStorage } from "../../../web/src/engine/drafts/draft-store.js";
import { WRITE_DRAFT_COMMAND } from "../../../web/src/platform/draft-commands.js";
import { ShellDraftStorage } from "../../../web/src/platform/shell-draft-storage.js";
import { inProcessDraftWriter } from "../../support/draft-writer.js";
import {
  DRAFT_KEPT_IN_PAGE,
  DRAFT_NOT_SAVED,
  DRAFT_SAVED,
  DRAFT_WRITE_FALLBACK_MS,
  DraftAutosave,
} from "../../../web/src/document/draft-autosave.js";
import { penDraft, penRecord, point } from "../../support/records.js";

/** Lets every pending promise reaction run. */
const settle = () => new Promise((resolve) => setImmediate(resolve));

/** A local storage stand-in that keeps every write and can refuse them like a full storage. */
class FakeStorage {
  items = new Map();
  writes = [];
  refuseWrites = false;
  getItem(key) {
    return this.items.get(key) ?? null;
  }
  setItem(key, value) {
    if (this.refuseWrites) {
      throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
    }
    this.writes.push(key);
    this.items.set(key, String(value));
  }
  removeItem(key) {
    this.items.delete(key);
  }
}

/** Frames and timers that run only when the test says so. */
function fakeClock() {
  let now = 0;
  let frames = [];
  let timers = [];
  return {
    requestFrame: (callback) => frames.push(callback),
    setTimer: (callback, delay) => timers.push({ callback, due: now + delay }),
    /** Draws a frame, then runs the timers due by then. */
    frame() {
      const drawn = frames;
      frames = [];
      drawn.forEach((callback) => callback());
      this.advance(0);
    },
    advance(ms) {
      now += ms;
      const due = timers.filter((timer) => timer.due <= now);
      timers = timers.filter((timer) => timer.due > now);
      due.forEach(({ callback }) => callback());
    },
  };
}

/** The window's status line and notice, as the user last saw them. */
function fakeOutputs() {
  return {
    status: "Pronto.",
    toasts: [],
    setStatus(text) {
      this.status = text;
    },
    showToast(message) {
      this.toasts.push(message);
    },
  };
}

function autosaveOver(storage) {
  const clock = fakeClock();
  const outputs = fakeOutputs();
  const store = new WebAnnotationStorage(storage);
  const autosave = new DraftAutosave({ store, outputs, requestFrame: clock.requestFrame, setTimer: clock.setTimer });
  return { clock, outputs, store, autosave };
}

describe("draft autosave timing", () => {
  test("several changes before a frame cost one write per document, made after that frame", () => {
    const storage = new FakeStorage();
    const { clock, outputs, store, autosave } = autosaveOver(storage);
    autosave.queue("doc-a", penDraft("a1"));
    autosave.queue("doc-a", penDraft("a1", "a2"));
    autosave.queue("doc-b", penDraft("b1"));
    autosave.queue("doc-a", penDraft("a1", "a2", "a3"));
    assert.deepEqual(storage.writes, [], "nothing is written before the frame that shows the change");
    assert.equal(autosave.isStored("doc-a"), false, "a queued draft is not stored yet");

    clock.frame();
    assert.deepEqual(storage.writes, [STORAGE_PREFIX + "doc-a", STORAGE_PREFIX + "doc-b"]);
    assert.deepEqual(store.load("doc-a"), penDraft("a1", "a2", "a3"), "the latest records are written");
    assert.equal(outputs.status, DRAFT_SAVED);
    assert.equal(autosave.isStored("doc-a"), true);

    // The fallback of that write finds nothing left to do.
    clock.advance(DRAFT_WRITE_FALLBACK_MS);
    assert.equal(storage.writes.length, 2);

    autosave.queue("doc-a", penDraft("a1"));
    clock.frame();
    assert.equal(storage.writes.length, 3, "the next change schedules its own write");
  });

  test("without a frame (a hidden page) the fallback timer writes, once", () => {
    const storage = new FakeStorage();
    const { clock, autosave } = autosaveOver(storage);
    autosave.queue("doc-a", penDraft("a1"));
    clock.advance(DRAFT_WRITE_FALLBACK_MS - 1);
    assert.equal(storage.writes.length, 0);
    clock.advance(1);
    assert.equal(storage.writes.length, 1);
    clock.frame();
    assert.equal(storage.writes.length, 1, "the late frame finds the write made");
  });

  test("a flush writes at once and the scheduled write then does nothing", async () => {
    const storage = new FakeStorage();
    const { clock, autosave } = autosaveOver(storage);
    autosave.queue("doc-a", penDraft("a1"));
    assert.equal(await autosave.flush(), true);
    assert.equal(storage.writes.length, 1);
    clock.frame();
    clock.advance(DRAFT_WRITE_FALLBACK_MS);
    assert.equal(storage.writes.length, 1);
  });
});

describe("draft autosave outcomes", () => {
  test("a refused write gives the notice, never the saved status, and is written again on request", async () => {
    const storage = new FakeStorage();
    const { clock, outputs, autosave } = autosaveOver(storage);
    storage.refuseWrites = true;
    autosave.queue("doc-a", penDraft("a1"));
    clock.frame();
    assert.deepEqual(outputs.toasts, [DRAFT_NOT_SAVED]);
    assert.equal(outputs.status, DRAFT_NOT_SAVED, "the status line tells of no save");
    assert.equal(autosave.isStored("doc-a"), false);
    assert.equal(await autosave.flush(), true, "nothing queued: nothing failed now");

    assert.equal(await autosave.store("doc-a", penDraft("a1")), false, "still refused");
    storage.refuseWrites = false;
    assert.equal(await autosave.store("doc-a", penDraft("a1")), true);
    assert.equal(outputs.status, DRAFT_SAVED);
    assert.equal(autosave.isStored("doc-a"), true);
  });

  test("where the browser keeps no data the status says how long the marks are kept", async () => {
    const { clock, outputs, autosave } = autosaveOver(null);
    autosave.start({ window: new EventTarget(), document: new EventTarget() });
    assert.equal(outputs.toasts.length, 1, "the start warns that nothing outlives the page");
    autosave.queue("doc-a", penDraft("a1"));
    clock.frame();
    assert.equal(outputs.status, DRAFT_KEPT_IN_PAGE);
  });

  test("leaving the page writes the queue at once", async (t) => {
    const storage = new FakeStorage();
    const { autosave } = autosaveOver(storage);
    const window = new EventTarget();
    const document = Object.assign(new EventTarget(), { visibilityState: "visible" });
    autosave.start({ window, document });
    for (const [name, leave] of [
      ["pagehide", () => window.dispatchEvent(new Event("pagehide"))],
      ["beforeunload", () => window.dispatchEvent(new Event("beforeunload"))],
      [
        "the page hidden",
        () => {
          document.visibilityState = "hidden";
          document.dispatchEvent(new Event("visibilitychange"));
        },
      ],
    ]) {
      await t.test(name, () => {
        const before = storage.writes.length;
        autosave.queue("doc-a", penDraft("a1"));
        leave();
        assert.equal(storage.writes.length, before + 1);
      });
    }
  });
});

describe("draft autosave in the desktop program", () => {
  /** The program's draft commands; each write waits until the test answers it. */
  function fakeProgram() {
    const open = [];
    const invoke = (command) => {
      if (command !== WRITE_DRAFT_COMMAND) {
        return Promise.resolve({});
      }
      return new Promise((resolve, reject) => open.push({ resolve, reject }));
    };
    return { invoke, open };
  }

  for (const { name, answer, status, stored } of [
    { name: "on disk", answer: (write) => write.resolve(null), status: DRAFT_SAVED, stored: true },
    {
      name: "refused by the disk",
      answer: (write) => write.reject(new Error("Sem espaço no disco.")),
      status: DRAFT_NOT_SAVED,
      stored: false,
    },
  ]) {
    test(`a write says nothing until it lands, then tells it was ${name}`, async () => {
      const program = fakeProgram();
      const { clock, outputs, autosave } = autosaveOver(
        await ShellDraftStorage.open({ invoke: program.invoke, writer: inProcessDraftWriter(program.invoke) }),
      );
      autosave.queue("doc-a", penDraft("a1"));
      clock.frame();
      await settle();
      assert.equal(program.open.length, 1);
      assert.equal(outputs.status, "Pronto.", "no saved status while the write is on its way");
      assert.equal(autosave.landing, true, "a write on its way counts as a change a close would lose");
      assert.equal(autosave.isStored("doc-a"), false);

      const flushed = autosave.flush();
      answer(program.open.shift());
      assert.equal(await flushed, stored, "a flush settles once the write has landed");
      assert.equal(autosave.landing, false);
      assert.equal(outputs.status, status);
      assert.equal(autosave.isStored("doc-a"), stored);
      assert.deepEqual(outputs.toasts, stored ? [] : [DRAFT_NOT_SAVED]);
    });
  }
});

describe("preparing an opened document's draft", () => {
  /**
   * Frozen records that count how often they are serialised, as the engine holds them.
   * @param {number} count
   */
  function countedRecords(count) {
    const serialised = new Map();
    const records = Array.from({ length: count }, (_, index) => {
      const record = penRecord({ id: `p${index}`, points: [point(index / 100, 0.5)] });
      return Object.freeze({
        ...record,
        toJSON() {
          serialised.set(index, (serialised.get(index) ?? 0) + 1);
          return record;
        },
      });
    });
    return { serialised, draft: { 1: records.slice(0, count / 2), 2: records.slice(count / 2) } };
  }

  test("the records are serialised between timer turns, a slice at a time, and the first write reuses their text", () => {
    const storage = new FakeStorage();
    const clock = fakeClock();
    let now = 0;
    const store = new WebAnnotationStorage(storage);
    // Each serialisation takes 1 ms, so a slice holds a handful of records.
    const autosave = new DraftAutosave({
      store,
      outputs: fakeOutputs(),
      requestFrame: clock.requestFrame,
      setTimer: clock.setTimer,
      now: () => now++,
    });
    const { serialised, draft } = countedRecords(40);
    autosave.prepare(draft);
    assert.equal(serialised.size, 0, "nothing runs inside the open itself");
    clock.advance(0);
    assert.ok(serialised.size > 0 && serialised.size < 40, `one slice serialises part (${serialised.size})`);
    for (let turn = 0; turn < 40 && serialised.size < 40; turn++) {
      clock.advance(0);
    }
    assert.equal(serialised.size, 40);

    autosave.queue("doc", draft);
    clock.frame();
    assert.deepEqual(storage.writes, [STORAGE_PREFIX + "doc"]);
    assert.deepEqual([...new Set(serialised.values())], [1], "the write serialised no record again");
    assert.equal(storage.getItem(STORAGE_PREFIX + "doc"), JSON.stringify({ version: 2, annotations: draft }));
  });

  test("a newer document stops the preparation of the one before", () => {
    const clock = fakeClock();
    const autosave = new DraftAutosave({
      store: new WebAnnotationStorage(new FakeStorage()),
      outputs: fakeOutputs(),
      requestFrame: clock.requestFrame,
      setTimer: clock.setTimer,
      now: () => 0,
    });
    const older = countedRecords(4);
    const newer = countedRecords(4);
    autosave.prepare(older.draft);
    autosave.prepare(newer.draft);
    clock.advance(0);
    assert.equal(older.serialised.size, 0);
    assert.equal(newer.serialised.size, 4);
  });
});
