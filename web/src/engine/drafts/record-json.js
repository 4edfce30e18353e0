// The JSON text of record lists, with the text of frozen records and of whole page lists kept. A draft
// is written whole after every change; reusing the text of what did not change spares serialising
// every point of every stroke again (a draft of 2,000 long strokes took half a second), so a commit
// costs little more than joining the pages' texts.

/** JSON text of frozen records; a record is frozen once stored, so its text never goes stale. */
const recordTexts = new WeakMap();

/**
 * The text of the last list serialised that began with a given frozen record, with the records it
 * held: a page list that holds the same records again reuses it.
 * @type {WeakMap<object, { records: unknown[], text: string }>}
 */
const listTexts = new WeakMap();

/**
 * The JSON text of one list element, as `JSON.stringify` writes it inside a list.
 * @param {unknown} record
 * @returns {string}
 */
function elementJson(record) {
  if (typeof record !== "object" || record === null || !Object.isFrozen(record)) {
    return JSON.stringify(record) ?? "null";
  }
  let text = recordTexts.get(record);
  if (text === undefined) {
    text = JSON.stringify(record) ?? "null";
    recordTexts.set(record, text);
  }
  return text;
}

/**
 * Serialises a record, or a whole page list once its records are, now and keeps the text for the writes
 * to come (frozen records only; the text of any other could go stale).
 * @param {unknown} recordOrList
 */
export function keepText(recordOrList) {
  if (Array.isArray(recordOrList)) {
    recordListJson(recordOrList);
  } else {
    elementJson(recordOrList);
  }
}

/**
 * @param {unknown[]} a
 * @param {unknown[]} b
 */
function sameRecords(a, b) {
  return a.length === b.length && a.every((record, index) => record === b[index]);
}

/**
 * The same text as `JSON.stringify(list)` for a list of records.
 * @param {unknown[]} list
 * @returns {string}
 */
export function recordListJson(list) {
  const first = list[0];
  const keyed = typeof first === "object" && first !== null && Object.isFrozen(first);
  const kept = keyed ? listTexts.get(first) : undefined;
  if (kept && sameRecords(kept.records, list)) {
    return kept.text;
  }
  const text = `[${list.map(elementJson).join(",")}]`;
  if (keyed) {
    listTexts.set(first, { records: [...list], text });
  }
  return text;
}
