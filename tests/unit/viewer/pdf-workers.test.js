import assert from "node:assert/strict";
import { test } from "node:test";
import { PdfWorkers, WORKER_DOCUMENT_LIMIT } from "../../../web/src/viewer/pdf-workers.js";

/** Stand-ins for PDF.js's workers, numbered in the order they were started. */
function workerFactory() {
  const started = [];
  const createWorker = () => {
    const worker = {
      number: started.length + 1,
      destroyed: false,
      destroy() {
        this.destroyed = true;
      },
    };
    started.push(worker);
    return worker;
  };
  return { started, createWorker };
}

/** Loads one document and answers its loading task, which names the worker it was given. */
const load = (workers) => workers.load((worker) => ({ worker }));

test("one worker serves documents one after another, up to the limit", () => {
  const { started, createWorker } = workerFactory();
  const workers = new PdfWorkers({ createWorker, limit: 3 });
  workers.warm();
  workers.warm();
  assert.equal(started.length, 1, "started once, before the first file");
  for (let document = 0; document < 2; document++) {
    const task = load(workers);
    assert.equal(task.worker, started[0]);
    workers.released(task);
  }
  assert.equal(started.length, 1);
  assert.equal(started[0].destroyed, false);
});

test("the document after the limit goes to a fresh worker started in advance; the old one ends with its last document", () => {
  const { started, createWorker } = workerFactory();
  const workers = new PdfWorkers({ createWorker, limit: 2 });
  workers.warm();
  const first = load(workers);
  workers.released(first);
  const second = load(workers);
  assert.equal(started.length, 2, "the next worker starts when the current one has taken its last document");
  assert.equal(started[1].destroyed, false);
  const third = load(workers);
  assert.equal(third.worker, started[1]);
  assert.equal(started[0].destroyed, false, "its document is still open");
  assert.equal(workers.running, 2);
  workers.released(second);
  assert.equal(started[0].destroyed, true);
  assert.equal(workers.running, 1);
  workers.released(second);
  assert.equal(started[1].destroyed, false, "a task released twice changes nothing");
});

test("with no document open, a worker that has served ends and a fresh one is started", () => {
  const { started, createWorker } = workerFactory();
  const workers = new PdfWorkers({ createWorker });
  workers.warm();
  workers.rest();
  assert.equal(started.length, 1, "a worker that has loaded nothing stays");
  const task = load(workers);
  workers.released(task);
  workers.rest();
  assert.equal(started[0].destroyed, true);
  assert.equal(started.length, 2);
  assert.equal(load(workers).worker, started[1]);
});

test("a rest while a document is still loading ends its worker only once that document is destroyed", () => {
  const { started, createWorker } = workerFactory();
  const workers = new PdfWorkers({ createWorker });
  workers.warm();
  const loading = load(workers);
  workers.rest();
  assert.equal(started[0].destroyed, false);
  workers.released(loading);
  assert.equal(started[0].destroyed, true);
  assert.equal(workers.running, 1);
});

test("a worker the library ended is replaced; without the library there is none", () => {
  const { started, createWorker } = workerFactory();
  const workers = new PdfWorkers({ createWorker });
  workers.warm();
  started[0].destroyed = true;
  assert.equal(load(workers).worker, started[1]);
  const none = new PdfWorkers({ createWorker: () => null });
  none.warm();
  assert.equal(none.load((worker) => ({ worker })).worker, undefined);
  assert.ok(WORKER_DOCUMENT_LIMIT > 1);
});
