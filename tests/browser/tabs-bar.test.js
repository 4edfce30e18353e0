// The tab bar on a real page: drawing, current-tab rules and click routing.
/* global documentTabs, fileNamed, tabs -- set up on the test page by its own script */
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import { collectPageErrors, launchBrowser } from "./support/browser.js";
import { startStaticServer } from "./support/server.js";

const source = (path) => readFileSync(new URL(`../../web/src/${path}`, import.meta.url));

const PAGE = `<!doctype html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"></head><body>
<nav id="documentTabs" hidden><div id="documentTabList" role="tablist"></div>
<button id="newDocumentTabButton" type="button">+</button></nav>
<script type="module">
  import { DocumentTabs } from "/src/document/document-tabs.js";
  window.clicks = [];
  window.makeTabs = () => new DocumentTabs({
    container: document.getElementById("documentTabs"),
    list: document.getElementById("documentTabList"),
    addButton: document.getElementById("newDocumentTabButton"),
    onActivate: (id) => clicks.push(["activate", id]),
    onClose: (id) => clicks.push(["close", id]),
    onAdd: () => clicks.push(["add"]),
  });
  window.fileNamed = (name) => new File(["%PDF-1.4"], name, { type: "application/pdf" });
  window.harnessReady = true;
</script></body></html>`;

describe("tab bar", { timeout: 300_000 }, () => {
  let server;
  let browser;
  let page;
  let errors;

  before(async () => {
    server = await startStaticServer({
      routes: {
        "/tabs.html": () => ({ type: "text/html; charset=utf-8", body: PAGE }),
        "/src/document/document-tabs.js": () => ({
          type: "text/javascript",
          body: source("document/document-tabs.js"),
        }),
        "/src/document/change-tracker.js": () => ({
          type: "text/javascript",
          body: source("document/change-tracker.js"),
        }),
      },
      root: new URL("../../web", import.meta.url).pathname,
    });
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await server?.close();
  });

  const fresh = async () => {
    page = await browser.newPage();
    errors = collectPageErrors(page);
    await page.goto(`${server.url}tabs.html`);
    await page.waitForFunction(() => window.harnessReady === true);
    await page.evaluate(() => {
      window.tabs = window.makeTabs();
    });
  };

  test("the bar shows while tabs exist and draws one labelled element per tab", async () => {
    await fresh();
    const first = await page.evaluate(() => {
      const tab = tabs.add(fileNamed("relatório.pdf"));
      return {
        tab: { ...tab, changes: tab.changes.hasUnexportedChanges, file: tab.file.name },
        hidden: documentTabs.hidden,
        tabsOpen: document.body.classList.contains("tabs-open"),
      };
    });
    assert.equal(first.hidden, false);
    assert.equal(first.tabsOpen, true);
    assert.deepEqual(
      { ...first.tab, id: typeof first.tab.id },
      {
        id: "string",
        file: "relatório.pdf",
        fileName: "relatório.pdf",
        documentId: "",
        annotations: null,
        viewState: null,
        changes: false,
      },
    );
    const drawn = await page.evaluate(() => {
      tabs.add(fileNamed("b.pdf"));
      return [...document.querySelectorAll(".document-tab")].map((element) => {
        const main = element.querySelector(".document-tab-main");
        const close = element.querySelector(".document-tab-close");
        return {
          id: element.dataset.tabId,
          classes: element.className,
          children: [...element.children].map((child) => child.className),
          mainChildren: [...main.children].map(
            (child) => `${child.className}:${child.textContent}:${child.getAttribute("aria-hidden")}`,
          ),
          main: [
            main.type,
            main.dataset.tabAction,
            main.title,
            main.getAttribute("role"),
            main.getAttribute("aria-selected"),
            main.getAttribute("aria-label"),
          ],
          close: [
            close.type,
            close.dataset.tabAction,
            close.title,
            close.getAttribute("aria-label"),
            close.textContent,
          ],
        };
      });
    });
    assert.equal(drawn.length, 2);
    assert.equal(drawn[0].id, first.tab.id);
    assert.equal(drawn[0].classes, "document-tab");
    assert.equal(drawn[1].classes, "document-tab active");
    assert.deepEqual(drawn[0].children, ["document-tab-main", "document-tab-close"]);
    assert.deepEqual(drawn[0].mainChildren, ["document-tab-marker::true", "document-tab-label:relatório.pdf:null"]);
    assert.deepEqual(drawn[0].main, ["button", "activate", "relatório.pdf", "tab", "false", "Abrir aba relatório.pdf"]);
    assert.deepEqual(drawn[1].main.slice(4), ["true", "Abrir aba b.pdf"]);
    assert.deepEqual(drawn[0].close, ["button", "close", "Fechar relatório.pdf", "Fechar aba relatório.pdf", "\u00d7"]);
    assert.deepEqual(errors, []);
  });

  test("file names are shown as text, never parsed as markup", async () => {
    await fresh();
    const name = `<img src=x onerror="window.injected=1">"quoted" & <b>bold</b>.pdf`;
    const result = await page.evaluate(async (fileName) => {
      tabs.add(fileNamed(fileName));
      tabs.add(fileNamed(fileName));
      await new Promise((done) => setTimeout(done, 100));
      return {
        injected: window.injected ?? null,
        elements: document.querySelectorAll("#documentTabList img, #documentTabList b").length,
        labels: [...document.querySelectorAll(".document-tab-label")].map((label) => label.textContent),
        titles: [...document.querySelectorAll(".document-tab-main")].map((button) => button.title),
      };
    }, name);
    assert.deepEqual(result, { injected: null, elements: 0, labels: [name, name], titles: [name, name] });
  });

  test("remove picks the right neighbour, else the left one, and leaves background removals alone", async () => {
    await fresh();
    const result = await page.evaluate(() => {
      const [a, b, c] = ["a.pdf", "b.pdf", "c.pdf"].map((name) => tabs.add(fileNamed(name)).id);
      const name = (id) => tabs.find(id)?.fileName ?? null;
      const steps = [];
      tabs.setActive(b);
      steps.push(["middle current removed", name(tabs.remove(b))]);
      const d = tabs.add(fileNamed("d.pdf")).id;
      steps.push(["last current removed", name(tabs.remove(d))]);
      steps.push(["background removed", name(tabs.remove(a))]);
      const before = document.getElementById("documentTabList").firstChild;
      steps.push(["unknown id", name(tabs.remove("nope"))]);
      steps.push(["unknown id does not redraw", document.getElementById("documentTabList").firstChild === before]);
      steps.push(["only tab removed", tabs.remove(c)]);
      steps.push([
        "empty bar",
        documentTabs.hidden,
        document.body.classList.contains("tabs-open"),
        tabs.current(),
        tabs.all().length,
      ]);
      steps.push(["unknown id on empty bar", tabs.remove("nope")]);
      return steps;
    });
    assert.deepEqual(result, [
      ["middle current removed", "c.pdf"],
      ["last current removed", "c.pdf"],
      ["background removed", "c.pdf"],
      ["unknown id", "c.pdf"],
      ["unknown id does not redraw", true],
      ["only tab removed", null],
      ["empty bar", true, false, null, 0],
      ["unknown id on empty bar", null],
    ]);
  });

  test("findByDocumentId skips empty identities and the excepted tab, and prefers the leftmost", async () => {
    await fresh();
    const result = await page.evaluate(() => {
      const [a, b, c, d] = ["a.pdf", "b.pdf", "c.pdf", "d.pdf"].map((name) => tabs.add(fileNamed(name)));
      b.documentId = "same";
      c.documentId = "same";
      const found = (...args) => tabs.findByDocumentId(...args)?.fileName ?? null;
      return [
        found(""),
        found("same"),
        found("same", b.id),
        found("same", c.id),
        found("other"),
        found("", d.id),
        a.documentId,
      ];
    });
    assert.deepEqual(result, [null, "b.pdf", "c.pdf", "b.pdf", null, null, ""]);
  });

  test("setActive with an unknown id changes nothing; the changed marker shows after a redraw", async () => {
    await fresh();
    const result = await page.evaluate(() => {
      const a = tabs.add(fileNamed("a.pdf"));
      const b = tabs.add(fileNamed("b.pdf"));
      tabs.setActive("nope");
      const currentAfterUnknown = tabs.current().id === b.id;
      a.changes.markChanged();
      const dirtyBefore = document.querySelectorAll(".document-tab.dirty").length;
      const anyChanged = tabs.hasUnexportedChanges();
      tabs.refresh();
      const dirtyAfter = document.querySelector(".document-tab.dirty")?.dataset.tabId === a.id;
      a.changes.reset();
      return { currentAfterUnknown, dirtyBefore, anyChanged, dirtyAfter, noneChanged: !tabs.hasUnexportedChanges() };
    });
    assert.deepEqual(result, {
      currentAfterUnknown: true,
      dirtyBefore: 0,
      anyChanged: true,
      dirtyAfter: true,
      noneChanged: true,
    });
  });

  test("clicks on the label, marker or close button report the tab; the tab's edge reports nothing", async () => {
    await fresh();
    const ids = await page.evaluate(() => [tabs.add(fileNamed("a.pdf")).id, tabs.add(fileNamed("b.pdf")).id]);
    await page.click(`[data-tab-id="${ids[0]}"] .document-tab-label`);
    await page.click(`[data-tab-id="${ids[1]}"] .document-tab-close`);
    await page.evaluate((id) => {
      document.querySelector(`[data-tab-id="${id}"] .document-tab-marker`).click();
      document.querySelector(`[data-tab-id="${id}"]`).click();
      document.getElementById("documentTabList").dispatchEvent(new MouseEvent("click", { bubbles: true }));
    }, ids[1]);
    await page.click("#newDocumentTabButton");
    const clicks = await page.evaluate(() => clicks);
    assert.deepEqual(clicks, [["activate", ids[0]], ["close", ids[1]], ["activate", ids[1]], ["add"]]);
    assert.equal(
      await page.evaluate(() => tabs.current().fileName),
      "b.pdf",
      "a click changes no current tab by itself",
    );
  });
});
