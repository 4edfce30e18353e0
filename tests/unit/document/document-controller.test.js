// The document controller built in node over a stand-in page, engine and viewer, with the desktop
// program's draft files: what the autosave of a change writes, says and tells the window's close.
import { describe, test } from "node:test";
import assert from "node:assert/strict";

import { WebAnnotationStorage } from "../../../web/src/engine/drafts/draft-store.js";
import { WRITE_DRAFT_COMMAND } from "../../../web/src/platform/draft-commands.js";
import { ShellDraftStorage } from "../../../web/src/platform/shell-draft-storage.js";
import { inProcessDraftWriter } from "../../support/draft-writer.js";
import { DRAFT_NOT_SAVED, DRAFT_SAVED } from "../../../web/src/document/draft-autosave.js";
import { DocumentController } from "../../../web/src/document/document-controller.js";
import { penDraft } from "../../support/records.js";

/** Lets every pending promise reaction run. */
const settle = () => new Promise((resolve) => setImmediate(resolve));

/** An element that takes every call the window's controls make and keeps what they set. */
class FakeElement extends EventTarget {
  style = {};
  dataset = {};
  hidden = false;
  disabled = false;
  textContent = "";
  value = "";
  open = false;
  children = [];
  classList = { add() {}, remove() {}, toggle() {}, contains: () => false };
  constructor(id) {
    super();
    this.id = id;
  }
  get ownerDocument() {
    return globalThis.document;
  }
  append(...children) {
    this.children.push(...children);
  }
  appendChild(child) {
    this.children.push(child);
    return child;
  }
  replaceChildren(...children) {
    this.children = children;
  }
  setAttribute() {}
  getAttribute() {
    return null;
  }
  removeAttribute() {}
  toggleAttribute() {}
  querySelector() {
    return null;
  }
  querySelectorAll() {
    return [];
  }
  closest() {
    return null;
  }
  contains() {
    return false;
  }
  showModal() {
    this.open = true;
  }
  close() {
    this.open = false;
  }
  focus() {}
  click() {
    this.dispatchEvent(new Event("click"));
  }
  getBoundingClientRect() {
    return { left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0 };
  }
}

/** A page whose every element id exists. */
function fakePage() {
  const window = Object.assign(new EventTarget(), { innerWidth: 1200, innerHeight: 800 });
  const elements = new Map();
  const document = Object.assign(new EventTarget(), {
    visibilityState: "visible",
    body: new FakeElement("body"),
    documentElement: new FakeElement("html"),
    activeElement: null,
    defaultView: window,
    getElementById(id) {
      if (!elements.has(id)) {
        elements.set(id, new FakeElement(id));
      }
      return elements.get(id);
    },
    querySelector: () => null,
    querySelectorAll: () => [],
    createElement: (tag) => new FakeElement(tag),
    createDocumentFragment: () => new FakeElement("fragment"),
    getSelection: () => null,
  });
  Object.assign(globalThis, {
    document,
    HTMLElement: FakeElement,
    Element: FakeElement,
    ResizeObserver: class {
      observe() {}
      disconnect() {}
    },
  });
  return { document, window };
}

/** The engine's surface that the controller and the controls call; `change` reports an edit. */
class FakeEngine {
  /** The engine the latest controller built. */
  static last = null;
  records = {};
  constructor(callbacks) {
    this.callbacks = callbacks;
    FakeEngine.last = this;
  }
  change(records) {
    this.records = records;
    this.callbacks.onChange(structuredClone(records));
  }
  setDocument(records) {
    this.records = structuredClone(records);
  }
  getAll() {
    return structuredClone(this.records);
  }
  clearPages() {}
  getTool() {
    return "select";
  }
  setTool() {}
  setSettings() {}
}

/** A viewer that opens every file as a two-page document identified by its name. */
class FakeViewer {
  #shown = null;
  hasDocument() {
    return this.#shown !== null;
  }
  async open(file) {
    this.#shown = file;
    return { pages: 2, documentId: `id-${file.name}` };
  }
  async close() {
    this.#shown = null;
  }
  async fitWidth() {}
  async restoreViewState() {}
  getViewState() {
    return { pageNumber: 1, scale: 1.2 };
  }
  async forgetFile() {}
  setLinksInteractive() {}
}

/** The program's draft commands; each write waits until the test answers it. */
function fakeProgram() {
  const writes = [];
  const invoke = (command) => {
    if (command !== WRITE_DRAFT_COMMAND) {
      return Promise.resolve({});
    }
    return new Promise((resolve, reject) => writes.push({ resolve, reject }));
  };
  return { invoke, writes };
}

/** A started controller with one document open. */
async function openController() {
  const { document, window } = fakePage();
  const program = fakeProgram();
  const frames = [];
  // The timers the autosave sets right after a frame; its fallback timer never comes in these tests.
  const afterFrame = [];
  const outputs = {
    status: "",
    toasts: [],
    setStatus(text) {
      this.status = text;
    },
    showToast(message) {
      this.toasts.push(message);
    },
    setLoading() {},
  };
  const controller = new DocumentController({
    document,
    window,
    version: "0.0.0",
    draftStore: new WebAnnotationStorage(
      await ShellDraftStorage.open({ invoke: program.invoke, writer: inProcessDraftWriter(program.invoke) }),
    ),
    Engine: FakeEngine,
    Viewer: FakeViewer,
    outputs,
    autosaveTimers: {
      requestFrame: (callback) => frames.push(callback),
      setTimer: (callback, delay) => delay === 0 && afterFrame.push(callback),
    },
  });
  controller.start();
  const opened = await controller.enqueueSelectedFile(new File(["%PDF-1.7"], "alpha.pdf", { type: "application/pdf" }));
  assert.equal(opened, true);
  return {
    controller,
    program,
    outputs,
    document,
    engine: FakeEngine.last,
    frame() {
      frames.splice(0).forEach((callback) => callback());
      afterFrame.splice(0).forEach((callback) => callback());
    },
  };
}

describe("document controller autosave", () => {
  test("several changes before a frame make one write of the latest records", async () => {
    const page = await openController();
    const { engine } = page;
    engine.change(penDraft("a"));
    engine.change(penDraft("a", "b"));
    engine.change(penDraft("a", "b", "c"));
    await settle();
    assert.equal(page.program.writes.length, 0, "nothing is written before the frame");
    page.frame();
    await settle();
    assert.equal(page.program.writes.length, 1);
    page.program.writes[0].resolve(null);
    await settle();
    assert.equal(page.outputs.status, DRAFT_SAVED);
  });

  test("a failed write gives the notice and never the saved status", async () => {
    const page = await openController();
    const statuses = [];
    const setStatus = page.outputs.setStatus;
    page.outputs.setStatus = function (text) {
      statuses.push(text);
      setStatus.call(this, text);
    };
    page.engine.change(penDraft("a"));
    page.frame();
    await settle();
    page.program.writes[0].reject(new Error("Sem espaço no disco."));
    await settle();
    assert.deepEqual(page.outputs.toasts.slice(-1), [DRAFT_NOT_SAVED]);
    assert.ok(!statuses.includes(DRAFT_SAVED), "no saved status for a write that failed");
    assert.equal(page.outputs.status, DRAFT_NOT_SAVED);
  });

  test("a draft still on its way to the disk keeps the window's close waiting", async () => {
    const page = await openController();
    page.engine.change(penDraft("a"));
    // Save-as clears the tab's changed flag: only the write on its way is left.
    globalThis.PdfExporter = { export: async () => true };
    try {
      page.document.getElementById("exportButton").click();
      await settle();
      await settle();
      assert.equal(page.program.writes.length, 0, "the frame has not come yet");
      assert.equal(page.controller.hasUnexportedChanges(), true, "the write has not landed");
      await settle();
      assert.equal(page.program.writes.length, 1, "asking about the close writes the queued draft at once");
      page.program.writes[0].resolve(null);
      await settle();
      assert.equal(page.controller.hasUnexportedChanges(), false);
    } finally {
      delete globalThis.PdfExporter;
    }
  });
});
