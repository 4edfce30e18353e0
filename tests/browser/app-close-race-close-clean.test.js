// A tab close asks about, and acts on, the tab it was asked for, even when the tab shown before, with
// no changes of its own, is clicked again while the switch to the closing tab runs, or a PDF is handed
// over meanwhile. The other races are in the files app-close-race-*.test.js.
import { clickCases, describeCloseRaces } from "./support/close-race.js";

describeCloseRaces("closing a tab while the clean tab shown before is clicked, or a PDF handed over", [
  ...clickCases("close", "alpha", false),
  { flow: "close", act: "open", targetChanged: false, delay: 40 },
]);
