// The desktop program's draft writer as the page uses it, with its worker run in this process: messages
// cross both ways as structured clones, as between threads, and the worker makes its commands with `invoke`.
import { DraftWriteReceiver } from "../../web/src/platform/draft-write-receiver.js";
import { WorkerDraftWriter } from "../../web/src/platform/draft-writer.js";

/**
 * A worker running the draft writer's receiver. A write reaches it as it is posted, so a command it makes
 * is seen at once; its answer comes back as a message. `fail(event)` makes the worker fail as a whole.
 * @param {(command: string, args?: object, options?: object) => Promise<unknown>} invoke
 */
export function inProcessDraftWorker(invoke) {
  const receiver = new DraftWriteReceiver({ invokeThrough: (_bridge, ...call) => invoke(...call) });
  const listeners = { message: [], error: [], messageerror: [] };
  const posted = [];
  return {
    /** Every message the page posted, as the worker got it. */
    posted,
    postMessage(message) {
      const received = structuredClone(message);
      posted.push(received);
      void receiver.receive(received).then((answer) => {
        if (!answer) {
          return;
        }
        for (const listener of [...listeners.message]) {
          listener({ data: structuredClone(answer) });
        }
      });
    },
    addEventListener(type, listener) {
      listeners[type].push(listener);
    },
    fail(event) {
      for (const listener of [...listeners.error]) {
        listener(event);
      }
    },
  };
}

/**
 * The page's draft writer over a worker run in this process.
 * @param {(command: string, args?: object, options?: object) => Promise<unknown>} invoke
 */
export function inProcessDraftWriter(invoke) {
  return new WorkerDraftWriter({ worker: inProcessDraftWorker(invoke), ipcBaseUrl: "ipc://localhost/" });
}
