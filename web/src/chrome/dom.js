/** Small null-tolerant element writers shared by the window's controls. */

/** @param {HTMLElement|null|undefined} element @param {string} text */
export function setText(element, text) {
  if (element) {
    element.textContent = text;
  }
}

/** @param {HTMLElement|null|undefined} element @param {boolean} hidden */
export function setHidden(element, hidden) {
  if (element) {
    element.hidden = hidden;
  }
}

/** @param {HTMLElement|null|undefined} element @param {boolean} disabled */
export function setDisabled(element, disabled) {
  if (element) {
    /** @type {HTMLButtonElement} */ (element).disabled = disabled;
  }
}

/**
 * Looks elements up by id once.
 * @template {string} K
 * @param {Document} document
 * @param {readonly K[]} ids
 * @returns {Record<K, HTMLElement|null>}
 */
export function elementsById(document, ids) {
  return /** @type {Record<K, HTMLElement|null>} */ (
    Object.fromEntries(ids.map((id) => [id, document.getElementById(id)]))
  );
}
