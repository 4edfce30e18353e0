// Links of a PDF in the whole application, clicked as a person clicks them: web addresses open in a new
// browsing context cut off from the page, mail addresses go to the mail program, other links are
// blocked with a notice, and internal references bring their place to 30 % of the document area.
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { makeLinkedPdf } from "../support/pdf-fixtures.js";
import { pdfFile, TEST_TIMEOUT, withApp } from "./support/app-harness.js";

const WEB_ADDRESS = "https://links.example.test/destino?x=1";
const NOTICE = {
  blocked: "Link bloqueado por segurança. Somente http, https e mailto são permitidos.",
  destinationMissing: "A referência interna deste link não pôde ser localizada.",
  pageMissing: "A página de destino deste link não pôde ser localizada.",
};

/** The links of page 1, top to bottom, by what the test calls them. */
const LINKS = [
  ["web", { uri: WEB_ADDRESS }],
  ["mail", { uri: "mailto:pessoa@example.test" }],
  ["script", { uri: "javascript:document.title='x'" }],
  ["middle of page 3", { dest: { page: 3, mode: "XYZ", args: [null, 396, null] } }],
  ["index 5 of 3 pages", { dest: { index: 5, mode: "XYZ", args: [null, 792, null] } }],
  ["named, fitting page 3", { dest: "capitulo" }],
  ["named, missing", { dest: "inexistente" }],
  ["not a page", { dest: { notAPage: true, mode: "Fit", args: [] } }],
];

async function linkedPdf() {
  return Buffer.from(
    await makeLinkedPdf({
      pages: [{}, {}, {}],
      links: LINKS.map(([, link], index) => ({
        page: 1,
        rect: [60, 740 - index * 40, 300, 770 - index * 40],
        ...link,
      })),
      named: { capitulo: { page: 3, mode: "Fit", args: [] } },
    }),
  );
}

/**
 * Scrolls back to the top of page 1, clicks one of its links and waits until the document area stands
 * still. Returns where the page the viewer calls current ended up.
 * @param {import("./support/app-harness.js").AppPage} app
 * @param {string} name
 */
async function clickLink(app, name) {
  const index = LINKS.findIndex(([linkName]) => linkName === name);
  await app.page.evaluate(() => {
    const area = document.getElementById("viewerArea");
    area.scrollTo({ top: 0, behavior: "instant" });
  });
  await app.page.locator('.pdf-page[data-page-number="1"] .pdf-link-hitbox').nth(index).click();
  return app.page.evaluate(async () => {
    const area = document.getElementById("viewerArea");
    let last = -1;
    let still = 0;
    for (let frames = 0; frames < 600 && still < 20; frames++) {
      await new Promise((done) => requestAnimationFrame(done));
      still = area.scrollTop === last ? still + 1 : 0;
      last = area.scrollTop;
    }
    const current = Number(document.getElementById("pageInput").value);
    const shell = document
      .querySelector(`.pdf-page[data-page-number="${current}"] .page-shell`)
      .getBoundingClientRect();
    const areaBox = area.getBoundingClientRect();
    return {
      current,
      // Where the page's top and middle lie, as fractions of the area's height from its top.
      top: (shell.top - areaBox.top) / areaBox.height,
      middle: (shell.top + shell.height / 2 - areaBox.top) / areaBox.height,
      href: location.href,
    };
  });
}

describe("links in the application", () => {
  test("web, mail and blocked links", TEST_TIMEOUT, async () => {
    const pdf = await linkedPdf();
    await withApp(async (app) => {
      const context = app.page.context();
      await context.route("https://links.example.test/**", (route) =>
        route.fulfill({ contentType: "text/html", body: "<title>destino</title>" }),
      );
      await app.chooseFiles([pdfFile("links.pdf", pdf)]);
      const home = app.page.url();

      const popupOpened = context.waitForEvent("page");
      const afterWeb = await clickLink(app, "web");
      const popup = await popupOpened;
      await popup.waitForLoadState();
      assert.equal(popup.url(), WEB_ADDRESS);
      assert.deepEqual(
        await popup.evaluate(() => ({ opener: window.opener, referrer: document.referrer })),
        { opener: null, referrer: "" },
        "the new browsing context can neither reach the page nor learn its address",
      );
      assert.equal(afterWeb.href, home, "the page itself stays");
      await popup.close();

      const popups = [];
      context.on("page", (opened) => popups.push(opened.url()));
      assert.equal((await clickLink(app, "mail")).href, home, "a mail link leaves the page where it is");
      const before = (await app.outputs()).toasts.length;
      assert.equal((await clickLink(app, "script")).href, home, "a blocked link goes nowhere");
      await app.page.waitForFunction((count) => window.__outputs.toasts.length > count, before);
      assert.equal((await app.outputs()).toasts.at(-1), NOTICE.blocked);
      assert.notEqual(await app.page.title(), "x", "the script did not run");
      assert.deepEqual(popups, [], "neither opened a browsing context");
    });
  });

  test("internal references", TEST_TIMEOUT, async () => {
    const pdf = await linkedPdf();
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("links.pdf", pdf)]);
      const near = (actual, expected, what) =>
        assert.ok(Math.abs(actual - expected) < 0.005, `${what}: ${actual} instead of ${expected}`);

      const middle = await clickLink(app, "middle of page 3");
      assert.equal(middle.current, 3);
      near(middle.middle, 0.3, "an XYZ top at half the page height brings the page's middle to 30 %");

      for (const name of ["index 5 of 3 pages", "named, fitting page 3"]) {
        const landed = await clickLink(app, name);
        assert.equal(landed.current, 3, name);
        near(landed.top, 0.3, `${name}: the page's top edge at 30 %`);
      }

      for (const [name, notice] of [
        ["named, missing", NOTICE.destinationMissing],
        ["not a page", NOTICE.pageMissing],
      ]) {
        const before = (await app.outputs()).toasts.length;
        const landed = await clickLink(app, name);
        await app.page.waitForFunction((count) => window.__outputs.toasts.length > count, before);
        assert.equal((await app.outputs()).toasts.at(-1), notice, name);
        assert.equal(landed.current, 1, `${name}: the view stays`);
      }
      assert.deepEqual(app.errors, [], "nothing reached the console as an error");
    });
  });

  test("links answer the pointer and the keyboard only with the select tool", TEST_TIMEOUT, async () => {
    const pdf = await linkedPdf();
    await withApp(async (app) => {
      await app.chooseFiles([pdfFile("links.pdf", pdf)]);
      const interactive = () =>
        app.page.evaluate(() =>
          [...document.querySelectorAll(".linkLayer")].map((layer) => layer.classList.contains("interactive")),
        );
      // Whether Tab, pressed round the whole window, ever brings the focus to a link.
      const tabReachesLink = async () => {
        await app.page.evaluate(() => document.activeElement?.blur());
        const focusable = await app.page.evaluate(
          () => document.querySelectorAll("a[href], button, input, select, textarea, [tabindex]").length,
        );
        for (let press = 0; press <= focusable; press++) {
          await app.page.keyboard.press("Tab");
          if (await app.page.evaluate(() => document.activeElement?.classList.contains("pdf-link-hitbox"))) {
            return true;
          }
        }
        return false;
      };
      assert.equal(await tabReachesLink(), true, "with the select tool");
      await app.page.evaluate(() => BriselApp.selectTool("pen"));
      assert.deepEqual(await interactive(), [false, false, false]);
      assert.equal(await tabReachesLink(), false, "with another tool");
      // A zoom lays every page out anew: the new layers follow the tool.
      await app.page.click("#zoomInButton");
      await app.waitIdle();
      assert.deepEqual(await interactive(), [false, false, false]);
      assert.equal(await tabReachesLink(), false, "with another tool, after a zoom");
      await app.page.evaluate(() => BriselApp.selectTool("select"));
      assert.deepEqual(await interactive(), [true, true, true]);
      assert.equal(await tabReachesLink(), true, "with the select tool again");
    });
  });
});
