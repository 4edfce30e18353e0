// The comments of a document as a plain text file: page, passage and comment of each, in page order.
import { collectComments } from "../engine/comments/comment-list.js";
import { UNSAFE_NAME_CHARACTERS } from "./browser-save.js";

/** @typedef {import("../engine/records.js").DocumentAnnotations} DocumentAnnotations */

/** Windows editors expect CR LF between lines; line breaks inside passages and comments stay as stored. */
const LINE_END = "\r\n";
const FALLBACK_BASE_NAME = "documento";
const NAME_SUFFIX = "-comentarios.txt";

/** Windows drops trailing dots and spaces from a name, so they are removed up front. */
const TRAILING_DOTS_AND_SPACES = /[. ]+$/;
const PDF_ENDING = /\.pdf$/i;

/**
 * The file's text, without the byte-order mark that the save channel adds.
 * @param {string} fileName the document's name as its tab shows it
 * @param {DocumentAnnotations} annotations
 * @returns {string}
 */
export function formatCommentsAsText(fileName, annotations) {
  const comments = collectComments(annotations);
  const lines = ["COMENTÁRIOS DO PDF", `Documento: ${fileName}`, `Total de comentários: ${comments.length}`, ""];
  comments.forEach((item, index) => {
    lines.push(`${index + 1}. Página ${item.pageNumber}`, `Trecho: ${item.text}`, `Comentário: ${item.comment}`, "");
  });
  return lines.join(LINE_END).trimEnd() + LINE_END;
}

/**
 * The name proposed for the text file: the document's name without its ".pdf", made safe for a file
 * system, with "-comentarios.txt" appended.
 * @param {string} fileName
 * @returns {string}
 */
export function normalizedCommentTextName(fileName) {
  const base =
    String(fileName ?? "")
      .replace(PDF_ENDING, "")
      .trim() || FALLBACK_BASE_NAME;
  const safe = base.replace(UNSAFE_NAME_CHARACTERS, "-").replace(TRAILING_DOTS_AND_SPACES, "") || FALLBACK_BASE_NAME;
  return safe + NAME_SUFFIX;
}

/**
 * Saves the comments as a text file through the text save channel. Answers false without a comment
 * (no dialog opens) or when the user cancels; a failing channel rejects.
 * @param {string} fileName
 * @param {DocumentAnnotations} annotations
 * @returns {Promise<boolean>}
 */
export async function exportCommentsText(fileName, annotations) {
  if (collectComments(annotations).length === 0) {
    return false;
  }
  const result = await globalThis.BriselTextSave.save(
    formatCommentsAsText(fileName, annotations),
    normalizedCommentTextName(fileName),
  );
  return result?.status === "saved";
}
