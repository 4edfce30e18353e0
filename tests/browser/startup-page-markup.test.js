// The served index page as it stands before any script runs: the elements the scripts look up,
// and the start state of every control.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { APP_VERSION } from "../../web/vite.config.js";
import { withServedBrowser } from "./support/browser.js";

const TEST_TIMEOUT_MS = 120_000;

const SCRIPT_IDS = `openButton welcomeOpenButton fileInput exportButton commentsButton undoButton redoButton
previousButton nextButton pageInput pageCount zoomOutButton zoomInButton zoomLabel fitButton colorInput
colorControl thicknessInput thicknessOutput thicknessControl thicknessLabel opacityInput opacityOutput
opacityControl appearanceControls appearanceDivider smoothingInput smoothingOutput penSmoothingControl
penSmoothingSeparator penToolButton lineToolButton shapeToolButton penToolMenu lineToolMenu shapeToolMenu
toolstrip viewerArea welcome documentStage pagesContainer loadingOverlay loadingText statusText appVersion
toast unsavedDialog unsavedDialogTitle textSelectionToolbar commentDialog commentDialogTitle
commentSelectionPreview commentInput deleteCommentButton commentPageLabel commentsPanel closeCommentsButton
commentsCount commentsCountBadge commentsList commentsEmptyState exportCommentsButton documentTabs
documentTabList newDocumentTabButton`.split(/\s+/);

const HIDDEN_AT_START = [
  "documentTabs",
  "documentStage",
  "loadingOverlay",
  "commentsPanel",
  "textSelectionToolbar",
  "penToolMenu",
  "lineToolMenu",
  "shapeToolMenu",
  "commentsCountBadge",
  "deleteCommentButton",
];
const DISABLED_AT_START = [
  "undoButton",
  "redoButton",
  "commentsButton",
  "exportButton",
  "previousButton",
  "nextButton",
  "zoomOutButton",
  "zoomInButton",
  "fitButton",
  "pageInput",
  "exportCommentsButton",
];

/** Reads the served markup without running its scripts. */
async function servedDocumentFacts(page, { ids, hidden, disabled }) {
  return page.evaluate(
    async ({ ids, hidden, disabled }) => {
      const html = await (await fetch("./index.html")).text();
      const doc = new DOMParser().parseFromString(html, "text/html");
      const byId = (id) => doc.getElementById(id);
      const head = [...doc.head.querySelectorAll("script, link[rel=stylesheet]")];
      return {
        idCounts: ids.filter((id) => doc.querySelectorAll(`[id="${id}"]`).length !== 1),
        lang: doc.documentElement.lang,
        title: doc.title,
        icon: doc.head.querySelector("link[rel=icon]")?.getAttribute("href"),
        headAssets: head.map(
          (element) => `${element.tagName}:${element.type || element.rel || "classic"}:${element.crossOrigin}`,
        ),
        notHidden: hidden.filter((id) => !byId(id).hidden),
        notDisabled: disabled.filter((id) => !byId(id).disabled),
        activeTools: [...doc.querySelectorAll(".tool-button.active")].map((button) => button.dataset.tool),
        toolOrder: [...doc.querySelectorAll(".tool-button")].map(
          (button) => button.dataset.tool ?? button.dataset.group,
        ),
        status: byId("statusText").textContent,
        version: byId("appVersion").textContent,
        fileInput: [byId("fileInput").accept, byId("fileInput").multiple],
        commentMaxLength: byId("commentInput").maxLength,
        selectedOptions: [...doc.querySelectorAll(".tool-menu-item.selected")].map((item) => item.dataset.toolOption),
        checked: [...doc.querySelectorAll('[aria-checked="true"]')].map((item) => item.dataset.toolOption),
        downloadLink: [doc.querySelector(".web-only").textContent, doc.querySelector(".web-only").getAttribute("href")],
        unsavedActions: [...doc.querySelectorAll("[data-unsaved-action]")].map((button) => button.textContent),
      };
    },
    { ids, hidden, disabled },
  );
}

// The welcome card's installer link is written in the markup: it must follow the build's version.
describe("index page markup", () => {
  test("ids, head and start state", { timeout: TEST_TIMEOUT_MS }, async () => {
    await withServedBrowser(async ({ browser, url }) => {
      const page = await browser.newPage();
      await page.goto(url);
      const facts = await servedDocumentFacts(page, {
        ids: SCRIPT_IDS,
        hidden: HIDDEN_AT_START,
        disabled: DISABLED_AT_START,
      });
      assert.deepEqual(facts, {
        idCounts: [],
        lang: "pt-BR",
        title: "Brisel PDF Leve",
        icon: "data:,",
        // The classic script draws the download card where module scripts are refused (a local file).
        headAssets: ["SCRIPT:module:anonymous", "LINK:stylesheet:anonymous", "SCRIPT:classic:null"],
        notHidden: [],
        notDisabled: [],
        activeTools: ["select"],
        toolOrder: ["select", "highlight", "pen", "line", "shape", "eraser"],
        status: "Pronto.",
        version: "v-",
        fileInput: ["application/pdf,.pdf", true],
        commentMaxLength: 4000,
        selectedOptions: ["penSmooth", "line", "rectangle"],
        checked: ["penSmooth", "line", "rectangle"],
        downloadLink: ["Baixar aplicativo para Windows", `/updates/Brisel-PDF-Quenfor_${APP_VERSION}_x64-setup.exe`],
        unsavedActions: [
          "Continuar editando",
          "Descartar alterações",
          "Manter rascunho e fechar",
          "Baixar PDF marcado",
        ],
      });
    });
  });
});
