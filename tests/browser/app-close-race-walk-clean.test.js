// The window's close walk asks about its first changed tab even when a clean tab after it in bar order,
// which the walk would skip past, is clicked while the switch to that first tab runs. The other races
// are in the files app-close-race-*.test.js.
import { clickCases, describeCloseRaces } from "./support/close-race.js";

describeCloseRaces(
  "the window's close walk while a clean tab after its first changed one is clicked",
  clickCases("walk", "gamma", false),
);
