import assert from "node:assert/strict";
import { test } from "node:test";

import { DEFAULTS } from "../../../web/src/engine/tool-preferences.js";
import {
  TOOL_APPEARANCE,
  TOOL_DEFINITIONS,
  TOOL_GROUPS,
  toolAppearance,
  toolDefinition,
} from "../../../web/src/chrome/tool-definitions.js";

test("each group lists exactly the tools that name it, and starts on one of them", () => {
  for (const group of TOOL_GROUPS) {
    const members = Object.keys(TOOL_DEFINITIONS).filter((tool) => TOOL_DEFINITIONS[tool].group === group.key);
    assert.deepEqual(group.members, members, group.key);
    assert.ok(members.includes(group.startVariant), group.key);
  }
});

test("every tool with appearance controls has defaults for what the controls show", () => {
  for (const [tool, appearance] of Object.entries(TOOL_APPEARANCE)) {
    assert.ok(toolDefinition(tool), tool);
    const defaults = DEFAULTS[tool];
    if (appearance.color) {
      assert.match(defaults.color, /^#[0-9a-f]{6}$/, tool);
    }
    if (appearance.opacity) {
      assert.ok(defaults.opacity > 0 && defaults.opacity <= 1, tool);
    }
    if (appearance.sizeKey) {
      const size = defaults[appearance.sizeKey];
      assert.ok(
        size >= appearance.min && size <= appearance.max,
        `${tool}: ${size} within ${appearance.min}..${appearance.max}`,
      );
    }
  }
});

test("identifiers outside the table, object members included, have no entry", () => {
  for (const name of ["constructor", "toString", "__proto__", "hasOwnProperty", "", "Pen"]) {
    assert.equal(toolDefinition(name), null, name);
    assert.equal(toolAppearance(name), null, name);
  }
  assert.equal(toolAppearance("select"), null);
  assert.equal(toolAppearance("blur"), null);
});
