// The window's close walk asks about its first changed tab, then the next, even when a changed tab after
// it in bar order, which would otherwise come first, is clicked while the switch to that first tab runs.
// The other races are in the files app-close-race-*.test.js.
import { clickCases, describeCloseRaces } from "./support/close-race.js";

describeCloseRaces(
  "the window's close walk while a changed tab after its first changed one is clicked",
  clickCases("walk", "gamma", true),
);
