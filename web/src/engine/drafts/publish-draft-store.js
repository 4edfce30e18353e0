// Start-up module: publishes the draft store over the browser's local storage, or over memory when the
// browser refuses local storage.

import { WebAnnotationStorage } from "./draft-store.js";

globalThis.AnnotationStorage = new WebAnnotationStorage();
