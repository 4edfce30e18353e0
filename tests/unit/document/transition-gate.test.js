import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { TransitionGate } from "../../../web/src/document/transition-gate.js";

/** Lets every pending promise reaction run. */
const settle = () => new Promise((resolve) => setImmediate(resolve));

describe("TransitionGate", () => {
  it("wakes waiters one transition at a time, in the order they came", async () => {
    const gate = new TransitionGate();
    const log = [];
    /** A waiter that begins a transition and holds it until `release` is called. */
    const transition = (name) => {
      let release;
      const held = new Promise((resolve) => {
        release = resolve;
      });
      const done = gate.whenIdle(async () => {
        gate.begin();
        log.push(`${name} begins`);
        await held;
        log.push(`${name} ends`);
        gate.end();
      });
      return { release, done };
    };
    const first = transition("open");
    const second = transition("switch");
    const third = transition("close");
    await settle();
    assert.deepEqual(log, ["open begins"]);
    // One end wakes both waiters; the first to look begins its own before the second looks.
    second.release();
    third.release();
    first.release();
    await Promise.all([first.done, second.done, third.done]);
    assert.deepEqual(log, ["open begins", "open ends", "switch begins", "switch ends", "close begins", "close ends"]);
    assert.equal(gate.running, false);
  });

  it("runs work at rest only between transitions, in the same turn as its check", async () => {
    const gate = new TransitionGate();
    gate.begin();
    const seen = [];
    // Woken by the same end, this waiter looks first and begins a transition; the work at rest waits for it.
    const next = gate.whenIdle(async () => {
      gate.begin();
      await settle();
      gate.end();
    });
    const atRest = gate.whenIdle(() => seen.push(gate.running) && "taken");
    await settle();
    assert.deepEqual(seen, [], "nothing runs while a transition runs");
    gate.end();
    await next;
    assert.equal(await atRest, "taken");
    assert.deepEqual(seen, [false]);
  });

  it("never runs its step in the caller's own turn, and refuses a second transition at once", async () => {
    const gate = new TransitionGate();
    let ran = false;
    const waited = gate.whenIdle(() => {
      ran = true;
    });
    assert.equal(ran, false);
    await waited;
    assert.equal(ran, true);
    gate.begin();
    assert.throws(() => gate.begin(), /already running/);
    gate.end();
    gate.end();
    assert.equal(gate.running, false);
  });
});
