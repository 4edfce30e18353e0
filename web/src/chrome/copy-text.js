// Copies a text to the clipboard: the asynchronous clipboard first, the copy command as a fallback
// where the clipboard is refused (no permission, no secure context, an older engine).

/**
 * @param {string} text
 * @param {Document} [document]
 * @returns {Promise<boolean>} whether the text reached the clipboard
 */
export async function copyText(text, document = globalThis.document) {
  try {
    await globalThis.navigator.clipboard.writeText(text);
    return true;
  } catch {
    return copyThroughCommand(text, document);
  }
}

/**
 * The copy command copies the selection: a transparent field holding the text is selected for it.
 * @param {string} text
 * @param {Document} document
 * @returns {boolean}
 */
function copyThroughCommand(text, document) {
  const field = document.createElement("textarea");
  field.value = text;
  field.setAttribute("readonly", "");
  Object.assign(field.style, { position: "fixed", top: "0", left: "0", opacity: "0", pointerEvents: "none" });
  document.body.append(field);
  try {
    field.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    field.remove();
  }
}
