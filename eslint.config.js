// Lint rules for the front-end, its tests, benchmarks and scripts. Formatting is Prettier's job: its entry
// switches off every rule that would argue with it, before our own rules (`curly: all` agrees with it).
import eslintConfigPrettier from "eslint-config-prettier/flat";
import globals from "globals";
import js from "@eslint/js";

const LINTED_FILES = [
  "web/src/**/*.js",
  "web/vite.config.js",
  "tests/**/*.js",
  "bench/**/*.{js,mjs}",
  "scripts/**/*.{js,mjs}",
  "eslint.config.js",
];

/** Files whose `page.evaluate` callbacks run inside the page: they see the browser and node worlds. */
const PAGE_DRIVING_FILES = ["tests/browser/**/*.js", "tests/desktop/**/*.js", "bench/**/*.{js,mjs}"];

/** What the page's modules publish on `globalThis`, read by the callbacks that tests run in the page. */
const PAGE_GLOBALS = {
  BriselApp: "readonly",
  BriselBlurExtension: "readonly",
  BriselDesktopPrint: "readonly",
  BriselHighlightExtension: "readonly",
  BriselTextSave: "readonly",
  BriselToolMenus: "readonly",
  PDFLib: "readonly",
  PdfExporter: "readonly",
  pdfjsLib: "readonly",
  __BRISEL_SHELL__: "readonly",
};

/**
 * The front-end's folders from the bottom up: a folder imports only from folders below it, and the viewer
 * and the engine, side by side at the bottom, meet only through the page's published objects.
 */
const FOLDER_LAYERS = [["viewer", "engine"], ["chrome"], ["export"], ["platform"], ["document"]];

/** One `no-restricted-imports` entry per folder: every folder at its level or above, other than itself. */
function folderImportRules() {
  return FOLDER_LAYERS.flatMap((level, index) =>
    level.map((folder) => ({
      folder,
      forbidden: FOLDER_LAYERS.slice(index)
        .flat()
        .filter((other) => other !== folder),
    })),
  )
    .filter(({ forbidden }) => forbidden.length > 0)
    .map(({ folder, forbidden }) => ({
      files: [`web/src/${folder}/**/*.js`],
      rules: {
        "no-restricted-imports": [
          "error",
          {
            patterns: [
              {
                group: forbidden.map((other) => `**/${other}/**`),
                message: `web/src/${folder} imports only from the folders below it; the rest it reaches through the page's published objects.`,
              },
            ],
          },
        ],
      },
    }));
}

export default [
  {
    ignores: ["web/dist/**", "node_modules/**", "build/**", "shell/**"],
  },
  {
    files: LINTED_FILES,
    ...js.configs.recommended,
  },
  { files: LINTED_FILES, ...eslintConfigPrettier },
  {
    files: LINTED_FILES,
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: "module",
    },
    linterOptions: {
      reportUnusedDisableDirectives: "error",
    },
    rules: {
      curly: ["error", "all"],
      eqeqeq: ["error", "always", { null: "ignore" }],
      "no-constructor-return": "error",
      "no-else-return": ["error", { allowElseIf: false }],
      "no-implicit-coercion": ["error", { boolean: false }],
      "no-lonely-if": "error",
      "no-new-wrappers": "error",
      // Names the browser defines on `window`: a forgotten local declaration would silently read them.
      "no-restricted-globals": ["error", "event", "name", "length", "status", "closed", "parent", "top"],
      "no-return-assign": "error",
      "no-self-compare": "error",
      "no-template-curly-in-string": "error",
      "no-throw-literal": "error",
      "no-undef-init": "error",
      "no-unmodified-loop-condition": "error",
      "no-unneeded-ternary": "error",
      "no-unreachable-loop": "error",
      "no-unused-expressions": ["error", { allowShortCircuit: true, allowTernary: true }],
      "no-unused-vars": [
        "error",
        { args: "after-used", argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" },
      ],
      "no-useless-rename": "error",
      "no-useless-return": "error",
      "no-var": "error",
      "object-shorthand": ["error", "always", { avoidQuotes: true }],
      "prefer-const": "error",
      "sort-imports": ["error", { ignoreCase: true, ignoreDeclarationSort: true }],
    },
  },
  {
    files: ["web/src/**/*.js"],
    languageOptions: {
      globals: { ...globals.browser, __APP_VERSION__: "readonly" },
    },
  },
  {
    files: [
      "tests/unit/**/*.js",
      "tests/support/**/*.js",
      "scripts/**/*.{js,mjs}",
      "web/vite.config.js",
      "eslint.config.js",
    ],
    languageOptions: {
      globals: { ...globals.node },
    },
  },
  {
    files: PAGE_DRIVING_FILES,
    languageOptions: {
      globals: { ...globals.browser, ...globals.node, ...PAGE_GLOBALS },
    },
  },
  ...folderImportRules(),
];
