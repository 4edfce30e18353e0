// Page-side snippets the desktop tests run through WebDriver: calls on the command channel made the way
// the page-side interface (web/src/platform/shell.js) makes them, including large byte replies that the
// shell hands over in parts.

/**
 * Defines in the page `testInvokeRaw(command, args)` (an ArrayBuffer for byte replies, else
 * `{ ok, value, keys }`) and `testInvoke(command, args)` (byte replies as `{ ok, value: { bytes: [...] } }`).
 */
export const DEFINE_TEST_INVOKE = `
  const base = globalThis.__BRISEL_SHELL__.ipcBaseUrl;
  const post = (path, body) => fetch(base + path, { method: "POST", body, cache: "no-store" });
  globalThis.testInvokeRaw = async (command, args = {}) => {
    const response = await post(encodeURIComponent(command), JSON.stringify(args));
    const type = response.headers.get("content-type") ?? "";
    if (type.startsWith("application/octet-stream")) {
      return response.arrayBuffer();
    }
    if (type.startsWith("application/vnd.brisel.reply-parts+json")) {
      const { id, size, parts } = await response.json();
      const whole = new Uint8Array(size);
      const share = Math.ceil(size / parts);
      await Promise.all(Array.from({ length: parts }, async (_, index) => {
        const part = await post(".reply/" + id + "/" + index);
        whole.set(new Uint8Array(await part.arrayBuffer()), index * share);
      }));
      return whole.buffer;
    }
    const value = await response.json();
    // Member order as the page sees it (WebDriver does not keep it on the way back).
    const keys = value !== null && typeof value === "object" && !Array.isArray(value) ? Object.keys(value) : null;
    return { ok: response.ok, value, keys };
  };
  globalThis.testInvoke = async (command, args = {}) => {
    const reply = await testInvokeRaw(command, args);
    return reply instanceof ArrayBuffer ? { ok: true, value: { bytes: Array.from(new Uint8Array(reply)) } } : reply;
  };
  return true;`;

/** Starts recording the events of `name` (with their payload's member order) into `globalThis.recordedEvents`. */
export function recordEvents(name) {
  return `globalThis.recordedEvents = [];
    globalThis.__BRISEL_SHELL__.listen(${JSON.stringify(name)}, (message) =>
      globalThis.recordedEvents.push({ ...message, keys: Object.keys(message.payload ?? {}) }));
    return true;`;
}

/**
 * Keeps in `globalThis.largeHandedOver` the bytes of the file named `name` that the page's bridge hands to
 * the controller (the controller still opens it).
 * @param {string} name
 */
export function keepHandedOverFile(name) {
  return `const app = BriselApp;
    globalThis.BriselApp = { ...app, openFile: async (file) => {
      if (file.name === ${JSON.stringify(name)}) globalThis.largeHandedOver = await file.arrayBuffer();
      return app.openFile(file);
    } };
    return true;`;
}
