// The page's interface to the desktop program: page commands, application events and the window's close
// request. Loaded only in the desktop shell, whose bridge object `globalThis.__BRISEL_SHELL__` these
// functions use; without a usable bridge object they throw. A worker of the page, which has none, makes
// commands with `invokeThrough` and the command channel's address.

/**
 * @typedef {Object} ShellBridge
 * @property {string} ipcBaseUrl address of the command channel, ending in "/"
 * @property {(event: string, handler: (message: ShellEvent) => void) => () => void} listen
 * @property {(handler: (request: CloseRequest) => unknown) => () => void} onCloseRequested
 * @property {(id: number) => Promise<ArrayBuffer>} [receiveReplyBytes] hands a held byte reply over whole,
 *   when the program can do so directly; it rejects with the program's message
 */

/**
 * @typedef {Object} ShellEvent
 * @property {string} event
 * @property {unknown} payload
 */

/**
 * @typedef {Object} CloseRequest
 * @property {() => void} preventDefault keeps the window open; the page may destroy it later
 */

/** Content type of a large byte reply that the shell holds: taken whole when it can, else in parts. */
const HELD_REPLY_TYPE = "application/vnd.brisel.reply-parts+json";

/** A held reply that arrived with another size than announced. */
const INCOMPLETE_REPLY = "A resposta do programa chegou incompleta.";

/** The command that closes the current window at once, with no further close request. */
const DESTROY_WINDOW_COMMAND = "plugin:window|destroy";

/**
 * The bridge object, when it is one: the mode's test counts a property of any value, but commands need
 * the object's members.
 * @returns {ShellBridge}
 */
export function shellBridge() {
  const bridge = globalThis.__BRISEL_SHELL__;
  if (typeof bridge !== "object" || bridge === null) {
    throw new Error("A página não está no programa de desktop.");
  }
  return bridge;
}

/**
 * @param {unknown} value
 * @returns {value is ArrayBuffer | ArrayBufferView}
 */
function isByteArray(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

/**
 * The bytes of `value` as an ArrayBuffer of exactly their length (a request body; never a Blob, which
 * the shell's engine cannot carry to a custom scheme).
 * @param {ArrayBuffer | ArrayBufferView} value
 * @returns {ArrayBuffer}
 */
function exactBuffer(value) {
  if (value instanceof ArrayBuffer) {
    return value;
  }
  const { buffer, byteOffset, byteLength } = value;
  return byteOffset === 0 && byteLength === buffer.byteLength
    ? buffer
    : buffer.slice(byteOffset, byteOffset + byteLength);
}

/**
 * How one command call travels: the first byte-array argument as the raw request body (so large byte
 * arrays never cross as JSON number arrays) and the other arguments as JSON; without one, all arguments as
 * the JSON body. Further byte arrays, if any, go as JSON arrays of numbers.
 * A text argument named by `textBody` goes as the raw body instead, to arrive as its UTF-8 bytes: the
 * browser engine encodes a text body itself, so a large text costs the page no encoding of its own.
 * @param {string} baseUrl the command channel's address, ending in "/"
 * @param {string} command
 * @param {Record<string, unknown>} [args]
 * @param {{ textBody?: string }} [options]
 * @returns {{ url: string, body: string | ArrayBuffer }}
 */
export function encodeCall(baseUrl, command, args = {}, { textBody } = {}) {
  const url = baseUrl + encodeURIComponent(command);
  /** @type {Record<string, unknown>} */
  const rest = {};
  let binaryName = textBody !== undefined && typeof args[textBody] === "string" ? textBody : null;
  for (const [name, value] of Object.entries(args)) {
    if (name === binaryName) {
      continue;
    }
    if (isByteArray(value) && binaryName === null) {
      binaryName = name;
    } else if (isByteArray(value)) {
      rest[name] = Array.from(new Uint8Array(exactBuffer(value)));
    } else {
      rest[name] = value;
    }
  }
  if (binaryName === null) {
    return { url, body: JSON.stringify(rest) };
  }
  const query = `binary=${encodeURIComponent(binaryName)}&args=${encodeURIComponent(JSON.stringify(rest))}`;
  const body = args[binaryName];
  return { url: `${url}?${query}`, body: typeof body === "string" ? body : exactBuffer(/** @type {any} */ (body)) };
}

/**
 * Invokes a page command of the shell with named arguments.
 * @param {string} command
 * @param {Record<string, unknown>} [args]
 * @param {{ textBody?: string }} [options] see {@link encodeCall}
 * @returns {Promise<unknown>} the JSON reply, or an ArrayBuffer when the command answers with raw bytes;
 *   a failure rejects with the command's message (a string)
 */
export async function invoke(command, args = {}, options = {}) {
  return invokeThrough(shellBridge(), command, args, options);
}

/**
 * Invokes a page command through `bridge`, which needs no more than the command channel's address: a
 * worker of the page, which has no bridge object of its own, calls the program this way.
 * @param {Pick<ShellBridge, "ipcBaseUrl" | "receiveReplyBytes">} bridge
 * @param {string} command
 * @param {Record<string, unknown>} [args]
 * @param {{ textBody?: string }} [options] see {@link encodeCall}
 * @returns {Promise<unknown>} as {@link invoke}
 */
export async function invokeThrough(bridge, command, args = {}, options = {}) {
  const { url, body } = encodeCall(bridge.ipcBaseUrl, command, args, options);
  const response = await fetch(url, { method: "POST", body, cache: "no-store" });
  const contentType = response.headers.get("content-type") ?? "";
  if (!response.ok) {
    throw contentType.startsWith("application/json")
      ? await response.json()
      : `O comando ${command} falhou (${response.status}).`;
  }
  if (contentType.startsWith(HELD_REPLY_TYPE)) {
    return takeHeldReply(bridge, await response.json());
  }
  return contentType.startsWith("application/octet-stream") ? response.arrayBuffer() : response.json();
}

/**
 * Takes a large byte reply that the shell holds: whole, when the bridge can receive it directly, else in
 * parts over the command channel. Bytes of another size than announced are never answered as a success.
 * @param {Pick<ShellBridge, "ipcBaseUrl" | "receiveReplyBytes">} bridge
 * @param {{ id: number, size: number, parts: number }} descriptor
 * @returns {Promise<ArrayBuffer>}
 */
async function takeHeldReply(bridge, descriptor) {
  const bytes =
    typeof bridge.receiveReplyBytes === "function"
      ? await bridge.receiveReplyBytes(descriptor.id)
      : await fetchReplyParts(bridge.ipcBaseUrl, descriptor);
  if (!(bytes instanceof ArrayBuffer) || bytes.byteLength !== descriptor.size) {
    throw INCOMPLETE_REPLY;
  }
  return bytes;
}

/**
 * Fetches the parts of a large byte reply in parallel and joins them.
 * @param {string} baseUrl
 * @param {{ id: number, size: number, parts: number }} descriptor
 * @returns {Promise<ArrayBuffer>}
 */
async function fetchReplyParts(baseUrl, { id, size, parts }) {
  const whole = new Uint8Array(size);
  const share = Math.ceil(size / parts);
  await Promise.all(
    Array.from({ length: parts }, async (_, index) => {
      const response = await fetch(`${baseUrl}.reply/${id}/${index}`, { method: "POST", cache: "no-store" });
      if (!response.ok) {
        throw await response.json();
      }
      const part = new Uint8Array(await response.arrayBuffer());
      if (part.byteLength !== Math.max(0, Math.min(share, size - index * share))) {
        throw INCOMPLETE_REPLY;
      }
      whole.set(part, index * share);
    }),
  );
  return whole.buffer;
}

/**
 * Listens to an application event; the subscription is in place when the promise settles.
 * @param {string} event
 * @param {(message: ShellEvent) => void} handler receives `{ event, payload }`
 * @returns {Promise<() => void>} stops listening
 */
export async function listen(event, handler) {
  return shellBridge().listen(event, handler);
}

/**
 * Receives each close request of the current window. Unless a handler calls `preventDefault()` before
 * it settles, the window is destroyed; while a handler is registered the window never closes by itself.
 * @param {(request: CloseRequest) => unknown} handler
 * @returns {Promise<() => void>} stops receiving close requests
 */
export async function onCloseRequested(handler) {
  return shellBridge().onCloseRequested(handler);
}

/**
 * Closes the current window at once, with no further close request.
 * @returns {Promise<void>}
 */
export async function destroyWindow() {
  await invoke(DESTROY_WINDOW_COMMAND);
}
