// The comments of a record map as one list, in the order the comment panel and the comments text export
// both show them.

/** @typedef {import("../records.js").Annotation} Annotation */
/** @typedef {import("../records.js").DocumentAnnotations} DocumentAnnotations */

/**
 * One listed comment.
 * @typedef {Object} ListedComment
 * @property {Annotation} annotation the comment record itself
 * @property {string} id the record's id
 * @property {number} pageNumber from the record map's page key
 * @property {string} text the commented passage, or a stand-in when the record has none
 * @property {string} comment the comment, or "" when missing
 */

/** Shown in place of a passage that the record does not carry. */
export const MISSING_PASSAGE_TEXT = "Trecho comentado";

/**
 * Every comment of a record map, by page number (as numbers, not as text), within a page in the
 * order of creation. Records of other types are skipped.
 * @param {DocumentAnnotations} annotations
 * @returns {ListedComment[]}
 */
export function collectComments(annotations) {
  const pages = Object.entries(annotations ?? {})
    .filter(([, records]) => Array.isArray(records))
    .map(([key, records]) => ({ pageNumber: Number(key), records }))
    .sort((a, b) => a.pageNumber - b.pageNumber);
  /** @type {ListedComment[]} */
  const comments = [];
  for (const { pageNumber, records } of pages) {
    for (const record of records) {
      if (record?.type !== "comment") {
        continue;
      }
      comments.push({
        annotation: record,
        id: record.id,
        pageNumber,
        text: typeof record.text === "string" && record.text ? record.text : MISSING_PASSAGE_TEXT,
        comment: typeof record.comment === "string" ? record.comment : "",
      });
    }
  }
  return comments;
}
