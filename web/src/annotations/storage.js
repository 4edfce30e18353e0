// Start-up module: publishes the draft store over the browser's local storage. Reaching the storage
// fails here, and with it the module, when the browser refuses it.

import { WebAnnotationStorage } from "./draft-store.js";

globalThis.AnnotationStorage = new WebAnnotationStorage();
