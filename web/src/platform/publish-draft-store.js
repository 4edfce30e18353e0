// Start-up module: publishes the draft store. In the desktop program it keeps the drafts in the program's
// own files, which are on disk before a write is reported as saved; elsewhere in the browser's local
// storage, or in memory when the browser refuses local storage.

import { BACKUP_PREFIX, STORAGE_PREFIX, WebAnnotationStorage } from "../engine/drafts/draft-store.js";
import { browserLocalStorage, UnreachableStorage } from "../engine/drafts/local-storage.js";
import { isDesktopRuntime } from "./desktop-runtime.js";

/**
 * The desktop program's draft files, with the drafts that local storage held before copied in once.
 * @returns {Promise<import("../engine/drafts/local-storage.js").KeyValueStorage>}
 */
async function desktopDraftStorage() {
  // Imported only in the desktop program: the shell's interface never loads in a browser.
  const [{ invoke, shellBridge }, { ShellDraftStorage, copyLocalStorageDrafts }, { startDraftWriter }] =
    await Promise.all([import("./shell.js"), import("./shell-draft-storage.js"), import("./draft-writer.js")]);
  let storage;
  try {
    storage = await ShellDraftStorage.open({ invoke, writer: startDraftWriter(shellBridge()) });
  } catch (error) {
    // The documents still open; every save then tells the user that their marks are not kept.
    console.error("ShellDraftStorage.open", error);
    return new UnreachableStorage(error);
  }
  const local = browserLocalStorage();
  if (local) {
    // A copy that cannot be written now is tried again at the next start; its drafts open meanwhile.
    await copyLocalStorageDrafts({ from: local, to: storage, prefixes: [STORAGE_PREFIX, BACKUP_PREFIX] }).catch(
      (error) => console.error("copyLocalStorageDrafts", error),
    );
  }
  return storage;
}

globalThis.AnnotationStorage = new WebAnnotationStorage(isDesktopRuntime() ? await desktopDraftStorage() : undefined);
