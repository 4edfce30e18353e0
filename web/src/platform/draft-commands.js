// The desktop program's draft commands, as the page and its draft-writing worker send them.

/** Every stored draft, by key: `{ [key]: value }`. */
export const READ_DRAFTS_COMMAND = "plugin:drafts|read_all";
/** `{ key, value }`, the value's UTF-8 bytes as the raw body: answers once the draft is on disk. */
export const WRITE_DRAFT_COMMAND = "plugin:drafts|write";
/** `{ key }`: answers once the draft is removed from disk. */
export const REMOVE_DRAFT_COMMAND = "plugin:drafts|remove";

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
  } else {
    // The text itself as the body: encoding tens of megabytes in script would hold the thread.
    await invoke(WRITE_DRAFT_COMMAND, { key, value }, { textBody: "value" });
  }
}
