import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { DEFAULTS, STORAGE_KEY, ToolPreferences } from "../../../web/src/engine/tool-preferences.js";

/** A local-storage stand-in that records writes and can refuse them like a full browser storage. */
function fakeStore(initial = {}, { full = false } = {}) {
  const items = new Map(Object.entries(initial));
  const writes = [];
  return {
    items,
    writes,
    getItem: (key) => (items.has(key) ? items.get(key) : null),
    setItem(key, value) {
      if (full) {
        throw new DOMException("quota exceeded", "QuotaExceededError");
      }
      writes.push(key);
      items.set(key, String(value));
    },
  };
}

const stored = (store) => JSON.parse(store.items.get(STORAGE_KEY));

describe("tool preferences", () => {
  test("without stored values every tool gives its defaults and nothing is written", async (t) => {
    const store = fakeStore();
    const preferences = new ToolPreferences({ store });
    for (const [tool, defaults] of Object.entries(DEFAULTS)) {
      await t.test(tool, () => {
        assert.deepEqual(preferences.get(tool), defaults);
      });
    }
    assert.deepEqual(preferences.get("select"), {});
    assert.deepEqual(preferences.get("unknownTool"), {});
    assert.deepEqual(store.writes, []);
  });

  test("get returns a fresh record that callers may change", () => {
    const preferences = new ToolPreferences({ store: fakeStore() });
    preferences.get("pen").thickness = 99;
    assert.equal(preferences.get("pen").thickness, 2);
  });

  test("update stores the whole entry of that tool only and later updates keep earlier fields", () => {
    const store = fakeStore();
    const preferences = new ToolPreferences({ store });
    assert.deepEqual(preferences.update("pen", { thickness: 5 }), { color: "#1f2937", opacity: 1, thickness: 5 });
    assert.deepEqual(stored(store), { pen: { color: "#1f2937", opacity: 1, thickness: 5 } });
    preferences.update("pen", { opacity: 0.5 });
    assert.deepEqual(stored(store), { pen: { color: "#1f2937", opacity: 0.5, thickness: 5 } });
    preferences.update("line", { opacity: 0.3 });
    assert.equal(preferences.get("arrow").opacity, 1, "each tool keeps its own values");
    assert.equal(new ToolPreferences({ store }).get("pen").opacity, 0.5, "values come back after a reload");
  });

  test("a stored entry holds every field, so a later change of a default does not reach it", () => {
    const store = fakeStore({ [STORAGE_KEY]: JSON.stringify({ pen: { color: "#000000", opacity: 1, thickness: 7 } }) });
    assert.equal(new ToolPreferences({ store }).get("pen").thickness, 7);
  });

  const unusable = [
    ["a JSON array", "[]"],
    ["JSON null", "null"],
    ["a JSON number", "42"],
    ["a JSON text", '"pen"'],
    ["text that is not JSON", "{pen: nope"],
  ];
  for (const [name, text] of unusable) {
    test(`${name} counts as no preferences and the next change writes a fresh map`, () => {
      const store = fakeStore({ [STORAGE_KEY]: text });
      const preferences = new ToolPreferences({ store });
      assert.deepEqual(preferences.get("pen"), DEFAULTS.pen);
      preferences.update("eraser", { eraserSize: 30 });
      assert.deepEqual(stored(store), { eraser: { eraserSize: 30 } });
    });
  }

  test("a storage that cannot be read counts as no preferences", () => {
    const store = {
      getItem() {
        throw new Error("blocked");
      },
      setItem() {},
    };
    assert.deepEqual(new ToolPreferences({ store }).get("blur"), DEFAULTS.blur);
  });

  test("unknown tools and fields are carried along unchanged but never handed out", () => {
    const initial = { futureTool: { size: 3 }, pen: { thickness: 4, sparkle: true } };
    const store = fakeStore({ [STORAGE_KEY]: JSON.stringify(initial) });
    const preferences = new ToolPreferences({ store });
    assert.equal(Object.hasOwn(preferences.get("pen"), "sparkle"), false);
    preferences.update("pen", { color: "#ff0000" });
    assert.deepEqual(stored(store), {
      futureTool: { size: 3 },
      pen: { thickness: 4, sparkle: true, color: "#ff0000", opacity: 1 },
    });
  });

  test("stored fields of the wrong type fall back to the defaults and are dropped from the store", () => {
    const corrupted = {
      pen: { color: 12, opacity: "0.5", thickness: null, tool: "eraser" },
      penSmooth: { color: "red", penSmoothing: [0.5] },
      eraser: "big",
    };
    const store = fakeStore({ [STORAGE_KEY]: JSON.stringify(corrupted) });
    const preferences = new ToolPreferences({ store });
    assert.deepEqual(preferences.get("pen"), DEFAULTS.pen, "the engine never receives a foreign 'tool' key");
    assert.deepEqual(preferences.get("penSmooth"), DEFAULTS.penSmooth);
    assert.deepEqual(preferences.get("eraser"), DEFAULTS.eraser);
    preferences.update("pen", { thickness: 6 });
    assert.deepEqual(stored(store).pen, { tool: "eraser", color: "#1f2937", opacity: 1, thickness: 6 });
  });

  describe("numbers are held within the range their control offers", () => {
    const cases = [
      ["an invisible opacity", "pen", { opacity: 0 }, { opacity: 0.1 }],
      ["an opacity over 1", "line", { opacity: 7 }, { opacity: 1 }],
      ["a negative thickness", "pen", { thickness: -5 }, { thickness: 1 }],
      ["a huge thickness", "rectangle", { thickness: 1e6 }, { thickness: 16 }],
      ["an eraser as large as the page", "eraser", { eraserSize: 1e9 }, { eraserSize: 48 }],
      ["a tiny eraser", "eraser", { eraserSize: 0 }, { eraserSize: 6 }],
      ["a negative blur strength", "blur", { blurIntensity: -1e9 }, { blurIntensity: 4 }],
      ["a blur strength past the slider", "blur", { blurIntensity: 500 }, { blurIntensity: 30 }],
      ["a smoothing strength of 6", "penSmooth", { penSmoothing: 6 }, { penSmoothing: 0.9 }],
      ["no smoothing at all", "penSmooth", { penSmoothing: 0 }, { penSmoothing: 0.15 }],
      ["a free band smoothing of -1", "highlighterFree", { highlighterSmoothing: -1 }, { highlighterSmoothing: 0.2 }],
      ["a hairline band", "highlighterLine", { highlighterWidth: 1 }, { highlighterWidth: 8 }],
      ["a band wider than the slider", "highlighterFree", { highlighterWidth: 400 }, { highlighterWidth: 42 }],
      ["values inside the range", "pen", { opacity: 0.35, thickness: 12 }, { opacity: 0.35, thickness: 12 }],
    ];
    for (const [name, tool, value, want] of cases) {
      test(`${name}: stored and given`, () => {
        const store = fakeStore({ [STORAGE_KEY]: JSON.stringify({ [tool]: value }) });
        const preferences = new ToolPreferences({ store });
        assert.deepEqual(preferences.get(tool), { ...DEFAULTS[tool], ...want }, "stored");
        assert.deepEqual(
          new ToolPreferences({ store: fakeStore() }).update(tool, value),
          { ...DEFAULTS[tool], ...want },
          "given",
        );
        preferences.update(tool, {});
        assert.deepEqual(stored(store)[tool], { ...DEFAULTS[tool], ...want }, "written back held");
      });
    }
  });

  test("update ignores fields of the wrong type in its own input", () => {
    const preferences = new ToolPreferences({ store: fakeStore() });
    assert.equal(preferences.update("line", { thickness: "9", opacity: 0.4 }).thickness, 2);
    assert.equal(preferences.get("line").opacity, 0.4);
  });

  test("tool names that are object members are ordinary tools", () => {
    const text = '{"constructor":{"color":"#123456"},"__proto__":{"polluted":true},"toString":5}';
    const store = fakeStore({ [STORAGE_KEY]: text });
    const preferences = new ToolPreferences({ store });
    assert.deepEqual(preferences.get("constructor"), { color: "#123456" });
    assert.deepEqual(preferences.get("toString"), {});
    assert.deepEqual(preferences.get("hasOwnProperty"), {});
    assert.deepEqual(preferences.get("__proto__"), {});
    preferences.update("__proto__", { opacity: 0.2 });
    preferences.update("valueOf", { thickness: 3 });
    assert.equal({}.polluted, undefined);
    const written = JSON.parse(store.items.get(STORAGE_KEY));
    assert.equal(Object.hasOwn(written, "__proto__"), true);
    assert.deepEqual(written.valueOf, { thickness: 3 });
    assert.deepEqual(new ToolPreferences({ store }).get("__proto__"), { opacity: 0.2 });
  });

  test("with storage writes refused, changes hold for this page and are gone after a reload", () => {
    const store = fakeStore({}, { full: true });
    const preferences = new ToolPreferences({ store });
    assert.equal(preferences.update("pen", { thickness: 9 }).thickness, 9);
    assert.equal(preferences.get("pen").thickness, 9);
    assert.equal(new ToolPreferences({ store }).get("pen").thickness, 2);
  });
});
