// Annotation records: ids, page keys, validation and copies of record maps.
//
// A record map (`DocumentAnnotations`) maps a page key ("1", "2", …) to that page's records in creation
// order. Stored records are frozen: every copy the engine keeps or hands out may then share them, which
// keeps a commit cheap on large documents while no holder can change another holder's records. A record
// is changed by replacing it in its list.

/** @typedef {{ id: string, type: string, [field: string]: any }} Annotation */
/** @typedef {Record<string, Annotation[]>} DocumentAnnotations */

const ONLY_DIGITS = /^[0-9]+$/;

/**
 * A random version-4 UUID, or, without a cryptographic source, the time and a pseudo-random fraction.
 * @returns {string}
 */
export function createId() {
  if (typeof globalThis.crypto?.randomUUID === "function") {
    return globalThis.crypto.randomUUID();
  }
  return `${Date.now()}-${Math.random()}`;
}

/**
 * The key of a page in a record map: its number in plain decimal digits.
 * @param {number} pageNumber
 */
export function pageKey(pageNumber) {
  return String(pageNumber);
}

/**
 * Whether a value is a record: an object that is neither a list nor null.
 * @param {unknown} value
 * @returns {value is Record<string, any>}
 */
export function isPlainRecord(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Whether a value has the shape of a record map: digit keys, list values, records with a string id and
 * a string type. Nothing else is checked.
 * @param {unknown} value
 * @returns {value is DocumentAnnotations}
 */
export function isDocumentAnnotations(value) {
  if (!isPlainRecord(value)) {
    return false;
  }
  return Object.entries(value).every(
    ([key, list]) =>
      ONLY_DIGITS.test(key) &&
      Array.isArray(list) &&
      list.every(
        (record) => isPlainRecord(record) && typeof record.id === "string" && typeof record.type === "string"
      )
  );
}

/**
 * A frozen copy of a value with the effect of writing it as JSON and reading it back: fields without a
 * value are dropped, list holes become null, numbers that are not finite become null.
 * @param {unknown} value
 * @returns {any} undefined where JSON would write nothing
 */
function frozenJsonCopy(value) {
  if (typeof value === "object" && value !== null && typeof (/** @type {any} */ (value).toJSON) === "function") {
    value = /** @type {any} */ (value).toJSON();
  }
  switch (typeof value) {
    case "string":
    case "boolean":
      return value;
    case "number":
      return Number.isFinite(value) ? value : null;
    case "object": {
      if (value === null) {
        return null;
      }
      if (Array.isArray(value)) {
        const list = new Array(value.length);
        for (let i = 0; i < value.length; i++) {
          list[i] = frozenJsonCopy(value[i]) ?? null;
        }
        return Object.freeze(list);
      }
      /** @type {Record<string, any>} */
      const copy = {};
      for (const key of Object.keys(value)) {
        const field = frozenJsonCopy(/** @type {any} */ (value)[key]);
        if (field !== undefined) {
          copy[key] = field;
        }
      }
      return Object.freeze(copy);
    }
    default:
      return undefined;
  }
}

/**
 * A frozen deep copy of one record, as JSON would write and read it. Frozen records are returned as
 * they are: nothing can have changed them since they were copied.
 * @param {any} record
 * @returns {any}
 */
function freezeRecord(record) {
  return Object.isFrozen(record) ? record : frozenJsonCopy(record) ?? null;
}

/**
 * A deep copy of a record map with JSON's effect, whose lists belong to the caller; a missing map, or a
 * value that is not a map, gives an empty map.
 * @param {unknown} map
 * @returns {DocumentAnnotations}
 */
export function copyAnnotations(map) {
  const copy = frozenJsonCopy(map);
  if (!isPlainRecord(copy)) {
    return {};
  }
  /** @type {DocumentAnnotations} */
  const result = {};
  for (const [key, list] of Object.entries(copy)) {
    result[key] = Array.isArray(list) ? [...list] : list;
  }
  return result;
}

/**
 * A copy of a map of frozen records: new map and new lists for the caller, the same frozen records.
 * @param {DocumentAnnotations} map
 * @returns {DocumentAnnotations}
 */
export function shareAnnotations(map) {
  /** @type {DocumentAnnotations} */
  const result = {};
  for (const [key, list] of Object.entries(map)) {
    result[key] = Array.isArray(list) ? [...list] : list;
  }
  return result;
}

/**
 * An immutable state of a map: frozen map and lists over frozen records (records that are not frozen
 * yet are copied first). History keeps these.
 * @param {DocumentAnnotations} map
 * @returns {Readonly<DocumentAnnotations>}
 */
export function snapshotAnnotations(map) {
  /** @type {DocumentAnnotations} */
  const result = {};
  for (const [key, list] of Object.entries(map)) {
    result[key] = Array.isArray(list) ? Object.freeze(list.map(freezeRecord)) : list;
  }
  return Object.freeze(result);
}

/**
 * The page keys whose lists differ between two maps: a list added, removed, or holding other records
 * (compared by identity, which is enough for maps that share frozen records).
 * @param {DocumentAnnotations} before
 * @param {DocumentAnnotations} after
 * @returns {string[]}
 */
export function changedPageKeys(before, after) {
  const keys = new Set([...Object.keys(before), ...Object.keys(after)]);
  return [...keys].filter((key) => {
    const a = before[key];
    const b = after[key];
    if (a === b) {
      return false;
    }
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) {
      return true;
    }
    return a.some((record, index) => record !== b[index]);
  });
}
