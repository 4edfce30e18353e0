// The desktop program's draft commands, as the page and its draft-writing worker send them.

/** Every stored draft, by key: `{ [key]: value }`. */
export const READ_DRAFTS_COMMAND = "plugin:drafts|read_all";
/**
 * `{ key, value, parts? }`, the value's UTF-8 bytes as the raw body: answers once the draft is on disk.
 * With `parts`, the draft is the parts sent before (`parts` their byte count) followed by the value.
 */
export const WRITE_DRAFT_COMMAND = "plugin:drafts|write";
/** `{ key, offset, value }`: one part of a draft that crosses in parts; offset 0 starts afresh. */
export const WRITE_DRAFT_PART_COMMAND = "plugin:drafts|write_part";
/** `{ key }`: answers once the draft is removed from disk. */
export const REMOVE_DRAFT_COMMAND = "plugin:drafts|remove";

/**
 * Drafts above this size cross in parts of it. The browser view takes a call's body in one message, which
 * holds its other messages, the page's frames among them, until the body has crossed: 20 MB in one call
 * stopped the frames for a fifth of a second, parts of this size for a frame or two.
 */
export const DRAFT_PART_BYTES = 256 * 1024;

/** @typedef {import("./shell-draft-storage.js").Invoke} Invoke */

/**
 * Writes a draft to disk, or removes it when there is no value.
 * @param {Invoke} invoke
 * @param {string} key
 * @param {string | null} value
 * @returns {Promise<void>} settles once the program has the change on disk; rejects with its message
 */
export async function storeDraft(invoke, key, value) {
  if (value === null) {
    await invoke(REMOVE_DRAFT_COMMAND, { key });
  } else if (value.length <= DRAFT_PART_BYTES) {
    // The text itself as the body, for the browser engine to encode.
    await invoke(WRITE_DRAFT_COMMAND, { key, value }, { textBody: "value" });
  } else {
    await writeInParts(invoke, key, new TextEncoder().encode(value));
  }
}

/**
 * @param {Invoke} invoke
 * @param {string} key
 * @param {Uint8Array} bytes
 */
async function writeInParts(invoke, key, bytes) {
  const last = Math.floor((bytes.length - 1) / DRAFT_PART_BYTES) * DRAFT_PART_BYTES;
  for (let offset = 0; offset < last; offset += DRAFT_PART_BYTES) {
    await invoke(WRITE_DRAFT_PART_COMMAND, { key, offset, value: bytes.subarray(offset, offset + DRAFT_PART_BYTES) });
  }
  await invoke(WRITE_DRAFT_COMMAND, { key, parts: last, value: bytes.subarray(last) });
}
