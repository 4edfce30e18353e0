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
 * Whether a text is a page key as a stored map may hold it: one or more digits (leading zeros allowed).
 * @param {string} key
 */
export function isStoredPageKey(key) {
  return ONLY_DIGITS.test(key);
}

/**
 * Whether a value is a record: a record with a string id and a string type. Nothing else is checked.
 * @param {unknown} value
 * @returns {value is Annotation}
 */
export function isAnnotation(value) {
  return isPlainRecord(value) && typeof value.id === "string" && typeof value.type === "string";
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
    ([key, list]) => isStoredPageKey(key) && Array.isArray(list) && list.every(isAnnotation),
  );
}

/**
 * One level of a value as JSON writes it: a primitive stands for itself (a number that is not finite
 * becomes null, what JSON cannot write becomes undefined); an object is given after its `toJSON`.
 * @param {unknown} value
 * @returns {any}
 */
function jsonLevel(value) {
  if (typeof value === "object" && value !== null && typeof (/** @type {any} */ (value).toJSON) === "function") {
    value = /** @type {any} */ (value).toJSON();
  }
  switch (typeof value) {
    case "string":
    case "boolean":
      return value;
    case "number":
      return Number.isFinite(value) ? value : null;
    case "object":
      return value;
    default:
      return undefined;
  }
}

/**
 * A frozen copy of a value with the effect of writing it as JSON and reading it back: fields without a
 * value are dropped, list holes become null, numbers that are not finite become null. It walks with a
 * list of pending containers instead of recursion, so no nesting depth can overflow the stack; a
 * container met twice is copied once (a shared point stays shared, a cycle cannot loop).
 * @param {unknown} value
 * @returns {any} undefined where JSON would write nothing
 */
function frozenJsonCopy(value) {
  /** @type {Map<object, any>} */
  const copies = new Map();
  /** @type {Array<[any, any]>} */
  const pending = [];
  const copyOf = (item) => {
    const level = jsonLevel(item);
    if (typeof level !== "object" || level === null) {
      return level;
    }
    let copy = copies.get(level);
    if (copy === undefined) {
      copy = Array.isArray(level) ? new Array(level.length) : {};
      copies.set(level, copy);
      pending.push([level, copy]);
    }
    return copy;
  };
  const root = copyOf(value);
  while (pending.length > 0) {
    const [source, copy] = /** @type {[any, any]} */ (pending.pop());
    if (Array.isArray(source)) {
      for (let i = 0; i < source.length; i++) {
        copy[i] = copyOf(source[i]) ?? null;
      }
    } else {
      for (const key of Object.keys(source)) {
        const field = copyOf(source[key]);
        if (field !== undefined) {
          copy[key] = field;
        }
      }
    }
  }
  for (const copy of copies.values()) {
    Object.freeze(copy);
  }
  return root;
}

/**
 * Whether a value nests lists and records more than `limit` levels deep (a primitive is level 0, a
 * record of primitives level 1). Walks without recursion.
 * @param {unknown} value
 * @param {number} limit
 */
export function nestsDeeperThan(value, limit) {
  /** @type {Array<[unknown, number]>} */
  const pending = [[value, 0]];
  while (pending.length > 0) {
    const [item, depth] = /** @type {[unknown, number]} */ (pending.pop());
    if (typeof item !== "object" || item === null) {
      continue;
    }
    if (depth + 1 > limit) {
      return true;
    }
    for (const child of Object.values(item)) {
      pending.push([child, depth + 1]);
    }
  }
  return false;
}

/**
 * A frozen deep copy of one record, as JSON would write and read it. Frozen records are returned as
 * they are: nothing can have changed them since they were copied.
 * @param {any} record
 * @returns {any}
 */
function freezeRecord(record) {
  return Object.isFrozen(record) ? record : (frozenJsonCopy(record) ?? null);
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
