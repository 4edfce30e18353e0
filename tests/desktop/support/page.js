// Page-side snippets the desktop tests run through WebDriver: calls on the command channel exactly as the
// page-side interface (web/src/platform/shell.js) makes them.

/** Defines `globalThis.testInvoke(command, args)` in the page: JSON or bytes (as an array) back, or an error. */
export const DEFINE_TEST_INVOKE = `
  globalThis.testInvoke = async (command, args = {}) => {
    const response = await fetch(globalThis.__BRISEL_SHELL__.ipcBaseUrl + encodeURIComponent(command), {
      method: "POST", body: JSON.stringify(args), cache: "no-store" });
    const type = response.headers.get("content-type") ?? "";
    const value = type.startsWith("application/octet-stream")
      ? { bytes: Array.from(new Uint8Array(await response.arrayBuffer())) }
      : await response.json();
    // Member order as the page sees it (WebDriver does not keep it on the way back).
    const keys = value !== null && typeof value === "object" && !Array.isArray(value) ? Object.keys(value) : null;
    return { ok: response.ok, value, keys };
  };
  return true;`;

/** Starts recording the events of `name` (with their payload's member order) into `globalThis.recordedEvents`. */
export function recordEvents(name) {
  return `globalThis.recordedEvents = [];
    globalThis.__BRISEL_SHELL__.listen(${JSON.stringify(name)}, (message) =>
      globalThis.recordedEvents.push({ ...message, keys: Object.keys(message.payload ?? {}) }));
    return true;`;
}
