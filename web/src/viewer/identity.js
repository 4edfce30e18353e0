// The identity by which drafts and the duplicate-tab rule recognise a document.
//
// A PDF's trailer /ID holds two identifiers: the first is given when the file is created and stays, the
// second changes whenever the file is changed. PDF.js makes its two fingerprints from them (the second
// is null while both are equal). A document is known by its first fingerprint, which every edit keeps.
// A marked copy is a changed file too, so it keeps its source's first identifier and gets a new second
// one; it also carries the document-information entry below, by which the reader tells it from its
// source and knows it by both fingerprints instead.

/** Document-information entry (a boolean true) that the marked-copy writer puts into every copy. */
export const MARKED_COPY_INFO_KEY = "BriselMarkedCopy";

/**
 * @param {ReadonlyArray<string|null>|null|undefined} fingerprints the document's PDF.js fingerprints
 * @param {{ name: string, size: number, lastModified: number }} file the opened file
 * @param {boolean} [markedCopy] whether the document is a marked copy (see {@link isMarkedCopy})
 * @returns {string} the first fingerprint (for a marked copy with a second one: both, joined by "-"), or
 *   the file's name, size and modification time when the library gave none
 */
export function documentIdentity(fingerprints, file, markedCopy = false) {
  const [original, modified] = fingerprints ?? [];
  if (typeof original === "string" && original !== "") {
    return markedCopy && typeof modified === "string" && modified !== "" ? `${original}-${modified}` : original;
  }
  return `${file.name}-${file.size}-${file.lastModified}`;
}

/**
 * Whether an opened document was written as a marked copy; a document whose information cannot be read
 * counts as none.
 * @param {{ getMetadata(): Promise<{ info?: any }> }} pdf the PDF.js document
 * @returns {Promise<boolean>}
 */
export async function isMarkedCopy(pdf) {
  try {
    const { info } = await pdf.getMetadata();
    return info?.Custom?.[MARKED_COPY_INFO_KEY] === true;
  } catch (error) {
    console.error("isMarkedCopy", error);
    return false;
  }
}
