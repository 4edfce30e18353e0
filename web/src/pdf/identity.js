// The identity by which drafts and the duplicate-tab rule recognise a document.

/**
 * @param {ReadonlyArray<string|null>|null|undefined} fingerprints the document's PDF.js fingerprints
 * @param {{ name: string, size: number, lastModified: number }} file the opened file
 * @returns {string} the first fingerprint, or the file's name, size and modification time when the
 *   library gave none
 */
export function documentIdentity(fingerprints, file) {
  const fingerprint = fingerprints?.[0];
  if (typeof fingerprint === "string" && fingerprint !== "") {
    return fingerprint;
  }
  return `${file.name}-${file.size}-${file.lastModified}`;
}
