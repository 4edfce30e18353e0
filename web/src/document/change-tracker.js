/**
 * Whether one open document has changed since it was opened, last saved as a copy, or settled in the
 * unsaved-changes dialog. Autosaving a draft does not count as settling it.
 */
export class DocumentChangeTracker {
  #changed = false;

  /** @returns {boolean} */
  get hasUnexportedChanges() {
    return this.#changed;
  }

  markChanged() {
    this.#changed = true;
  }

  /** After a successful copy of the document was saved. */
  markExported() {
    this.#changed = false;
  }

  /** After the user kept the draft or discarded the changes. */
  reset() {
    this.#changed = false;
  }
}
