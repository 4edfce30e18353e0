// The worker that writes the desktop program's drafts for the page (see draft-writer.js). Copying a draft
// of tens of megabytes into its request held the page's script thread for a good part of a second; here
// it holds this thread.

import { DraftWriteReceiver } from "./draft-write-receiver.js";
import { invokeThrough } from "./shell.js";

const receiver = new DraftWriteReceiver({ invokeThrough });

globalThis.addEventListener("message", async (event) => {
  const answer = await receiver.receive(event.data);
  if (answer) {
    globalThis.postMessage(answer);
  }
});
