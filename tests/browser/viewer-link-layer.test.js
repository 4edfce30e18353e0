// The link layer of the viewer: where hitboxes lie, what each kind of link becomes, the interactive
// class across layouts, a page whose links cannot be read, and where a destination lands on pages that
// are rotated or whose view box does not start at 0 (checked against the ink the page draws there).
import assert from "node:assert/strict";
import { describe, test } from "node:test";

import { makeLinkedPdf } from "../support/pdf-fixtures.js";
import { eventsNamed, openPdf, VIEWER_TEST_TIMEOUT_MS, viewerBrowserForTests } from "./support/viewer-harness.js";

const TEST = { timeout: VIEWER_TEST_TIMEOUT_MS };

/** Lays the open document out at `scale` and returns the hitboxes of page `pageNumber`. */
async function hitboxesAt(page, scale, pageNumber = 1) {
  await page.evaluate((scale) => globalThis.viewer.restoreViewState({ pageNumber: 1, scale }), scale);
  return page.evaluate(async (pageNumber) => {
    await globalThis.viewer.renderPage(pageNumber);
    const layer = document.querySelector(`#testPagesContainer .pdf-page[data-page-number="${pageNumber}"] .linkLayer`);
    return [...layer.children].map((element) => ({
      box: ["left", "top", "width", "height"].map((side) => Math.round(parseFloat(element.style[side]) * 1000) / 1000),
      tag: element.tagName.toLowerCase(),
      className: element.className,
      type: element.getAttribute("type"),
      href: element.getAttribute("href"),
      title: element.getAttribute("title"),
      label: element.getAttribute("aria-label"),
      target: element.getAttribute("target"),
      rel: element.getAttribute("rel"),
    }));
  }, pageNumber);
}

// One browser for the file, a fresh context for each test: a browser start costs seconds on a busy machine.
const { withViewerPage } = viewerBrowserForTests();

describe("viewer: link hitboxes", () => {
  test("geometry follows the page's viewport", TEST, async () => {
    const cases = [
      { name: "612 x 792 at 1.5", page: {}, rect: [100, 700, 200, 720], scale: 1.5, expected: [150, 108, 150, 30] },
      {
        name: "corners given the other way round",
        page: {},
        rect: [200, 720, 100, 700],
        scale: 1.5,
        expected: [150, 108, 150, 30],
      },
      { name: "1 pt high at 1.2 is too small", page: {}, rect: [100, 700, 200, 701], scale: 1.2, expected: null },
      {
        name: "1 pt high at 2 is 2 px high",
        page: {},
        rect: [100, 700, 200, 701],
        scale: 2,
        expected: [200, 182, 200, 2],
      },
      {
        name: "view box starting at y 100",
        page: { mediaBox: [0, 100, 612, 792] },
        rect: [100, 700, 200, 720],
        scale: 1,
        expected: [100, 72, 100, 20],
      },
      {
        name: "wider than its page: cut to the page",
        page: {},
        rect: [-80, 500, 700, 520],
        scale: 2,
        expected: [0, 544, 1224, 40],
      },
      {
        name: "beyond the page's top: cut",
        page: {},
        rect: [100, 780, 200, 900],
        scale: 1,
        expected: [100, 0, 100, 12],
      },
      { name: "wholly beside the page", page: {}, rect: [620, 500, 700, 520], scale: 1, expected: null },
      { name: "/Rotate 90", page: { rotate: 90 }, rect: [100, 700, 200, 720], scale: 1, expected: [700, 100, 20, 100] },
      {
        name: "/Rotate 270",
        page: { rotate: 270 },
        rect: [100, 700, 200, 720],
        scale: 1,
        expected: [72, 412, 20, 100],
      },
    ];
    const pdfs = {};
    for (const [index, { page, rect }] of cases.entries()) {
      pdfs[`/geometry-${index}.pdf`] = await makeLinkedPdf({
        pages: [page],
        links: [{ page: 1, rect, uri: "https://example.test/" }],
      });
    }
    await withViewerPage({ pdfs }, async (page) => {
      for (const [index, { name, scale, expected }] of cases.entries()) {
        await openPdf(page, `/geometry-${index}.pdf`);
        const boxes = (await hitboxesAt(page, scale)).map(({ box }) => box);
        assert.deepEqual(boxes, expected ? [expected] : [], name);
      }
    });
  });

  test("each kind of link gets its element and attributes", TEST, async () => {
    const kinds = [
      {
        name: "https",
        link: { uri: "https://example.test/doc?a=1" },
        expected: { tag: "a", href: "https://example.test/doc?a=1", web: true },
      },
      {
        name: "http, upper-case scheme",
        link: { uri: "HTTP://Example.TEST/Doc" },
        expected: { tag: "a", href: "http://example.test/Doc", web: true },
      },
      {
        name: "mailto",
        link: { uri: "mailto:pessoa@example.test" },
        expected: { tag: "a", href: "mailto:pessoa@example.test", web: false },
      },
      { name: "javascript:", link: { uri: "javascript:alert(1)" }, expected: { tag: "a", blocked: true } },
      { name: "file:", link: { uri: "file:///etc/passwd" }, expected: { tag: "a", blocked: true } },
      { name: "ftp:", link: { uri: "ftp://example.test/arquivo" }, expected: { tag: "a", blocked: true } },
      { name: "a bare file name", link: { uri: "relatorio.pdf" }, expected: { tag: "a", blocked: true } },
      { name: "a relative reference", link: { uri: "../outro/pagina.html" }, expected: { tag: "a", blocked: true } },
      { name: "neither destination nor URL", link: {}, expected: { tag: "a", blocked: true } },
      { name: "an explicit destination", link: { dest: { page: 1 } }, expected: { tag: "button" } },
      { name: "a named destination", link: { dest: "capitulo" }, expected: { tag: "button" } },
    ];
    const pdf = await makeLinkedPdf({
      pages: [{}],
      links: kinds.map(({ link }, index) => ({
        page: 1,
        rect: [50, 750 - index * 30, 250, 770 - index * 30],
        ...link,
      })),
    });
    await withViewerPage({ pdfs: { "/kinds.pdf": pdf } }, async (page) => {
      await openPdf(page, "/kinds.pdf");
      const hitboxes = await hitboxesAt(page, 1);
      assert.equal(hitboxes.length, kinds.length, "one hitbox per link, none dropped");
      for (const [index, { name, expected }] of kinds.entries()) {
        const { box, ...attributes } = hitboxes[index];
        assert.deepEqual(box, [50, 22 + index * 30, 200, 20], `${name}: in the library's order`);
        const none = { type: null, href: null, title: null, label: null, target: null, rel: null };
        let wanted;
        if (expected.tag === "button") {
          wanted = {
            ...none,
            type: "button",
            title: "Ir para referência do PDF",
            label: "Abrir referência interna do PDF",
          };
        } else if (expected.blocked) {
          wanted = { ...none, href: "#", title: "Link bloqueado por segurança", label: "Link bloqueado por segurança" };
        } else {
          wanted = { ...none, href: expected.href, title: expected.href, label: "Abrir link do PDF" };
          if (expected.web) {
            Object.assign(wanted, { target: "_blank", rel: "noopener noreferrer" });
          }
        }
        assert.deepEqual(attributes, { tag: expected.tag, className: "pdf-link-hitbox", ...wanted }, name);
      }
    });
  });

  test("interactivity switches every layer and holds for later layouts", TEST, async () => {
    const pdf = await makeLinkedPdf({
      pages: [{}, {}, {}],
      links: [{ page: 1, rect: [50, 700, 250, 720], uri: "https://example.test/" }],
    });
    await withViewerPage({ pdfs: { "/three.pdf": pdf } }, async (page) => {
      await openPdf(page, "/three.pdf");
      await page.evaluate(() => globalThis.viewer.buildContinuousView(1));
      const layers = () =>
        page.evaluate(() =>
          [...document.querySelectorAll("#testPagesContainer .linkLayer")].map((layer) =>
            layer.classList.contains("interactive"),
          ),
        );
      assert.deepEqual(await layers(), [true, true, true], "links start interactive");

      // What the pointer and the keyboard can do with the link of page 1.
      const linkInput = () =>
        page.evaluate(() => {
          const hitbox = document.querySelector("#testPagesContainer .pdf-link-hitbox");
          document.activeElement?.blur();
          hitbox.focus();
          const focused = document.activeElement === hitbox;
          hitbox.blur();
          return {
            pointer: getComputedStyle(hitbox).pointerEvents,
            tabindex: hitbox.getAttribute("tabindex"),
            inert: hitbox.closest(".linkLayer").inert,
            focused,
          };
        });
      const reachable = { pointer: "auto", tabindex: null, inert: false, focused: true };
      const unreachable = { pointer: "none", tabindex: "-1", inert: true, focused: false };
      assert.deepEqual(await linkInput(), reachable);

      await page.evaluate(() => globalThis.viewer.setLinkInteractivity(false));
      assert.deepEqual(await layers(), [false, false, false], "every layer of the current layout");
      assert.deepEqual(await linkInput(), unreachable, "neither the pointer nor the keyboard reaches a link");
      await page.evaluate(() => globalThis.viewer.zoomIn());
      assert.deepEqual(await layers(), [false, false, false], "a layout made afterwards");
      assert.deepEqual(await linkInput(), unreachable, "links of a layout made afterwards");

      await page.evaluate(() => globalThis.viewer.setLinkInteractivity(true));
      assert.deepEqual(await layers(), [true, true, true]);
      assert.deepEqual(await linkInput(), reachable, "links come back");
    });
  });

  test("a page whose links cannot be read renders without links and warns", TEST, async () => {
    const pdf = await makeLinkedPdf({
      pages: [{}],
      links: [{ page: 1, rect: [50, 700, 250, 720], uri: "https://example.test/" }],
    });
    await withViewerPage({ pdfs: { "/one.pdf": pdf } }, async (page) => {
      const warnings = [];
      page.on("console", (message) => message.type() === "warning" && warnings.push(message.text()));
      await openPdf(page, "/one.pdf");
      const result = await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        // The document hands out the same page object to the layout that follows.
        const pdfPage = await viewer.pdf.getPage(1);
        pdfPage.getAnnotations = () => Promise.reject(new Error("anotações ilegíveis"));
        await viewer.buildContinuousView(1);
        const article = document.querySelector('#testPagesContainer .pdf-page[data-page-number="1"]');
        return {
          rendered: article.classList.contains("is-rendered"),
          hitboxes: article.querySelectorAll(".pdf-link-hitbox").length,
          renderedEvents: globalThis.viewerEvents.filter(([name]) => name === "rendered").length,
        };
      });
      assert.deepEqual(result, { rendered: true, hitboxes: 0, renderedEvents: 1 });
      assert.ok(
        warnings.some((text) => text.startsWith("A camada de links da página 1 não pôde ser concluída.")),
        warnings.join("\n"),
      );
    });
  });
});

describe("viewer: going to a destination", () => {
  test("a destination page that cannot be shown ends in the notice, with the error in the console", TEST, async () => {
    const pdf = await makeLinkedPdf({ pages: [{}, {}, {}], links: [] });
    await withViewerPage({ pdfs: { "/three.pdf": pdf } }, async (page) => {
      const errors = [];
      page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
      await openPdf(page, "/three.pdf");
      await page.evaluate(async () => {
        const viewer = globalThis.viewer;
        await viewer.buildContinuousView(1);
        viewer.renderPage = () => Promise.reject(new Error("falha ao desenhar a página"));
        await viewer.openPdfDestination([2, { name: "Fit" }]);
      });
      assert.deepEqual(await eventsNamed(page, "message"), ["Não foi possível abrir o link interno deste PDF."]);
      assert.ok(
        errors.some((text) => text.includes("falha ao desenhar a página")),
        errors.join("\n"),
      );
      assert.equal(await page.evaluate(() => globalThis.viewer.pageNumber), 1, "the view stays");
    });
  });
});

describe("viewer: destinations on turned and shifted pages", () => {
  // Each destination page carries an 8 pt black square at the destination's point; after following
  // the link, the square's ink must sit at 30 % of the document area's height.
  const targets = [
    { name: "/Rotate 90 (height runs along x)", page: { rotate: 90 }, point: [250, 300] },
    { name: "/Rotate 180", page: { rotate: 180 }, point: [300, 300] },
    { name: "/Rotate 270", page: { rotate: 270 }, point: [250, 300] },
    { name: "view box from y 200", page: { mediaBox: [0, 200, 612, 792] }, point: [300, 600] },
    { name: "unturned, for reference", page: {}, point: [300, 500] },
  ];

  test("an XYZ destination lands its point at 30 % of the area", TEST, async () => {
    const pdf = await makeLinkedPdf({
      pages: [{}, ...targets.map(({ page, point }) => ({ ...page, marks: [point] })), {}],
      links: targets.map(({ point }, index) => ({
        page: 1,
        rect: [50, 750 - index * 30, 250, 770 - index * 30],
        dest: { page: index + 2, mode: "XYZ", args: [point[0], point[1], null] },
      })),
    });
    await withViewerPage({ pdfs: { "/turned.pdf": pdf } }, async (page) => {
      await openPdf(page, "/turned.pdf");
      await page.evaluate(() => globalThis.viewer.restoreViewState({ pageNumber: 1, scale: 1 }));
      for (const [index, { name }] of targets.entries()) {
        const landed = await page.evaluate(async (index) => {
          const viewer = globalThis.viewer;
          const area = document.getElementById("testViewerArea");
          area.scrollTop = 0;
          await viewer.renderPage(1);
          const hitbox = document.querySelectorAll(
            '#testPagesContainer .pdf-page[data-page-number="1"] .pdf-link-hitbox',
          )[index];
          hitbox.click();
          const pageNumber = index + 2;
          // The navigation renders the page, then scrolls smoothly: wait until it has stood still a while.
          let last = -1;
          let still = 0;
          for (let frames = 0; frames < 600 && still < 15; frames++) {
            await new Promise((done) => requestAnimationFrame(done));
            const arrived = viewer.pageNumber === pageNumber && viewer.pageViews.get(pageNumber).rendered;
            still = arrived && area.scrollTop === last ? still + 1 : 0;
            last = area.scrollTop;
          }
          const canvas = viewer.pageViews.get(pageNumber).canvas;
          const { data, width, height } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
          let sum = 0;
          let count = 0;
          for (let y = 0; y < height; y++) {
            for (let x = 0; x < width; x++) {
              if (data[(y * width + x) * 4] < 100) {
                sum += y;
                count++;
              }
            }
          }
          const box = canvas.getBoundingClientRect();
          const areaBox = area.getBoundingClientRect();
          return {
            current: viewer.pageNumber,
            inkAt: box.top + ((sum / count + 0.5) * box.height) / height - areaBox.top,
            wanted: areaBox.height * 0.3,
          };
        }, index);
        assert.equal(landed.current, index + 2, `${name}: page`);
        assert.ok(
          Math.abs(landed.inkAt - landed.wanted) <= 2,
          `${name}: ink at ${landed.inkAt}, wanted ${landed.wanted}`,
        );
      }
      assert.deepEqual(await eventsNamed(page, "message"), [], "no notice");
    });
  });
});
