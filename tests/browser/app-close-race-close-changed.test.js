// A tab close asks about, and acts on, the tab it was asked for, even when the tab shown before, with
// changes of its own, is clicked again while the switch to the closing tab runs. The other races are in
// the files app-close-race-*.test.js.
import { clickCases, describeCloseRaces } from "./support/close-race.js";

describeCloseRaces("closing a tab while the changed tab shown before is clicked", clickCases("close", "alpha", true));
