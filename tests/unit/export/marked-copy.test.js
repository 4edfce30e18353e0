// The marked copy as written: what each mark draws where, and what the rest of the file keeps.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, test } from "node:test";
import { degrees, PDFArray, PDFBool, PDFDict, PDFDocument, PDFHexString, PDFName } from "pdf-lib";
import { HIGHLIGHTER_MARKS } from "../../../web/src/engine/highlighter/highlighter-marks.js";
import { bandWidthInPoints } from "../../../web/src/engine/highlighter/highlighter-stroke.js";
import { arrowHeadLegs, dashSegments } from "../../../web/src/engine/lines/lines.js";
import { registerMarkType } from "../../../web/src/engine/mark-types.js";
import {
  markColor,
  markedCopyName,
  markOpacity,
  strokeWidth,
  writeMarkedCopy,
} from "../../../web/src/export/marked-copy.js";
import { makeEncryptedPdf, makePdf, pdfOfPageEntries } from "../../support/pdf-fixtures.js";
import { renderPagePixels } from "../../support/pdf-pixels.js";
import {
  blurRecord,
  commentRecord,
  highlighterRecord,
  highlightRecord,
  penRecord,
  point,
  rect,
  twoPointRecord,
} from "../../support/records.js";
import { viewerPages } from "../../support/shown-pages.js";

// The highlighter bands are registered by their extension when the page loads it.
for (const entry of HIGHLIGHTER_MARKS) {
  registerMarkType(entry);
}

/**
 * The marked copy of `bytes`, placed on the pages as the viewer shows them.
 * @param {Uint8Array} bytes
 * @param {Record<string, any[]>} annotations
 */
async function markedCopyOf(bytes, annotations) {
  return writeMarkedCopy({ bytes, annotations, shownPages: await viewerPages(bytes) });
}

/**
 * qpdf parses every content stream too: it fails on anything malformed.
 * @param {Uint8Array} copy
 */
function assertWellFormed(copy) {
  const folder = mkdtempSync(join(tmpdir(), "marked-copy-"));
  try {
    writeFileSync(join(folder, "copy.pdf"), copy);
    execFileSync("qpdf", ["--check", join(folder, "copy.pdf")], { stdio: "pipe" });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function near(actual, expected, epsilon = 1e-9) {
  assert.ok(Math.abs(actual - expected) <= epsilon, `${actual} is not ${expected}`);
}

describe("drawing values", () => {
  test("colours", async (t) => {
    const cases = [
      ["#ff0000", [1, 0, 0]],
      ["#f90", [1, 0x99 / 255, 0]],
      ["00ff00", [0, 1, 0]],
      [undefined, [0, 0, 0]],
      ["#zzzzzz", [0, 0, 0]],
      ["#12g", [0, 0, 0]],
      // Other lengths are no colour: not read as one number whose low digits make another colour.
      ["#0000ff80", [0, 0, 0]],
      ["#ff00", [0, 0, 0]],
      ["#1234567", [0, 0, 0]],
    ];
    for (const [color, expected] of cases) {
      await t.test(String(color), () => {
        assert.deepEqual(markColor(color), expected);
      });
    }
  });

  test("opacity is held within 0.05 and 1", async (t) => {
    for (const [opacity, expected] of [
      [0, 0.05],
      [1.5, 1],
      [undefined, 1],
      [null, 1],
      [0.4, 0.4],
      [Number.NaN, 1],
    ]) {
      await t.test(String(opacity), () => {
        assert.equal(markOpacity(opacity), expected);
      });
    }
  });

  test("stroke and band widths on a 595-point page", () => {
    near(strokeWidth({ thicknessRatio: 0.001 }, 595), 0.7);
    near(strokeWidth({}, 595), 1.785);
    near(strokeWidth({ thicknessRatio: 0 }, 595), 1.785);
    near(bandWidthInPoints({ widthRatio: 0.005 }, 595), 5);
    near(bandWidthInPoints({ widthRatio: null }, 595), 11.9);
  });

  test("dashes and gaps follow the width; the last dash is cut at the end", () => {
    const dashes = dashSegments(point(0, 0), point(30, 0), 2);
    // Dash 7, gap 4.4: dashes start at 0, 11.4 and 22.8; the last one stops at 30.
    assert.deepEqual(
      dashes.map(([a, b]) => [a.x, b.x].map((v) => Math.round(v * 1000) / 1000)),
      [
        [0, 7],
        [11.4, 18.4],
        [22.8, 29.8],
      ],
    );
    const thin = dashSegments(point(0, 0), point(0, 12), 1);
    assert.deepEqual(
      thin.map(([a, b]) => [a.y, b.y]),
      [
        [0, 5],
        [9, 12],
      ],
    );
    assert.deepEqual(dashSegments(point(3, 3), point(3, 3), 2), []);
  });

  test("arrow heads: length from the width, legs either side of the shaft, pointing away", async (t) => {
    for (const [width, length] of [
      [2, 9],
      [1, 8],
      [10, 22],
    ]) {
      await t.test(`width ${width}`, () => {
        const [a, b] = arrowHeadLegs(point(0, 0), point(100, 0), width);
        near(Math.hypot(100 - a.x, a.y), length, 1e-9);
        near(a.x, b.x);
        near(a.y, -b.y);
        assert.ok(a.x < 100);
      });
    }
  });

  test("copy names", async (t) => {
    for (const [name, expected] of [
      ["Contrato.PDF", "Contrato-marcado.pdf"],
      ["scan", "scan-marcado.pdf"],
      ["a.pdf.pdf", "a.pdf-marcado.pdf"],
      ["Relatório.pdf", "Relatório-marcado.pdf"],
    ]) {
      await t.test(name, () => {
        assert.equal(markedCopyName(name), expected);
      });
    }
  });
});

const RED = [255, 0, 0];
const BLUE = [0, 0, 255];
const GREEN = [0, 255, 0];
const YELLOW = [255, 255, 0];
const BLACK = [0, 0, 0];
const WHITE = [255, 255, 255];

const segment = (type, start, end, extra = {}) => twoPointRecord(type, { color: "#ff0000", start, end, ...extra });
const box = (type, color, extra = {}) =>
  twoPointRecord(type, { color, thicknessRatio: 0.01, start: point(0.6, 0.6), end: point(0.2, 0.2), ...extra });
/** Near the outer end of the upper arrow leg at a tip on the line y = 0.5 (t = 10, head 22 points). */
const headProbe = (tipU, direction) => [tipU - direction * 0.044, 0.478];

/**
 * One page (400 by 400 points) per case: its records and what the copy shows at page-normalised points.
 * @type {{ label: string, records: any[], probes: [number, number, number[]][] }[]}
 */
const MARK_CASES = [
  {
    label: "pen: one line per pair of points",
    records: [
      penRecord({
        id: "p",
        color: "#ff0000",
        thicknessRatio: 0.01,
        points: [point(0.1, 0.5), point(0.5, 0.5), point(0.9, 0.7)],
      }),
    ],
    probes: [
      [0.3, 0.5, RED],
      [0.7, 0.6, RED],
      [0.3, 0.55, WHITE],
    ],
  },
  {
    // Enough segments to pass the length from which a page's marks are compressed.
    label: "a long pen stroke: compressed content draws the same",
    records: [
      penRecord({
        id: "p",
        color: "#ff0000",
        thicknessRatio: 0.01,
        points: Array.from({ length: 200 }, (_, i) => point(0.1 + (0.8 * i) / 199, 0.5)),
      }),
    ],
    probes: [
      [0.2, 0.5, RED],
      [0.8, 0.5, RED],
      [0.5, 0.55, WHITE],
    ],
  },
  {
    label: "a pen of one point draws nothing",
    records: [penRecord({ id: "p", color: "#ff0000", thicknessRatio: 0.05, points: [point(0.5, 0.5)] })],
    probes: [[0.5, 0.5, WHITE]],
  },
  {
    label: "dashed line: dashes of 14 and gaps of 8.8 points at t = 4",
    records: [segment("dashedLine", point(0.1, 0.5), point(0.9, 0.5), { thicknessRatio: 0.01 })],
    probes: [
      [(40 + 7) / 400, 0.5, RED],
      [(40 + 18.4) / 400, 0.5, WHITE],
      [(40 + 22.8 + 7) / 400, 0.5, RED],
    ],
  },
  {
    label: "a dashed line of length 0 draws nothing",
    records: [segment("dashedLine", point(0.5, 0.5), point(0.5, 0.5), { thicknessRatio: 0.05 })],
    probes: [[0.5, 0.5, WHITE]],
  },
  {
    label: "line: no head",
    records: [segment("line", point(0.2, 0.5), point(0.8, 0.5), { thicknessRatio: 0.025 })],
    probes: [
      [0.5, 0.5, RED],
      [...headProbe(0.8, 1), WHITE],
      [...headProbe(0.2, -1), WHITE],
    ],
  },
  {
    label: "arrow: a head at the end only",
    records: [segment("arrow", point(0.2, 0.5), point(0.8, 0.5), { thicknessRatio: 0.025 })],
    probes: [
      [0.5, 0.5, RED],
      [...headProbe(0.8, 1), RED],
      [...headProbe(0.2, -1), WHITE],
    ],
  },
  {
    label: "double arrow: heads at both ends",
    records: [segment("doubleArrow", point(0.2, 0.5), point(0.8, 0.5), { thicknessRatio: 0.025 })],
    probes: [
      [...headProbe(0.8, 1), RED],
      [...headProbe(0.2, -1), RED],
    ],
  },
  {
    label: "rectangle: border only, no fill, from either corner",
    records: [box("rectangle", "#0000ff")],
    probes: [
      [0.2, 0.4, BLUE],
      [0.6, 0.3, BLUE],
      [0.4, 0.4, WHITE],
    ],
  },
  {
    label: "filled rectangle: fill, no border",
    records: [box("filledRectangle", "#0000ff", { thicknessRatio: 0.05 })],
    probes: [
      [0.4, 0.4, BLUE],
      [0.21, 0.21, BLUE],
      [0.19, 0.4, WHITE],
    ],
  },
  {
    label: "ellipse: border only",
    records: [box("ellipse", "#00ff00")],
    probes: [
      [0.2, 0.4, GREEN],
      [0.4, 0.6, GREEN],
      [0.4, 0.4, WHITE],
      [0.22, 0.22, WHITE],
    ],
  },
  {
    label: "filled ellipse: fill only",
    records: [box("filledEllipse", "#00ff00")],
    probes: [
      [0.4, 0.4, GREEN],
      [0.22, 0.22, WHITE],
    ],
  },
  {
    label: "text highlight multiplies with what lies under it",
    records: [
      box("filledRectangle", "#0000ff"),
      highlightRecord({
        id: "h",
        color: "#ffff00",
        opacity: 1,
        rects: [rect(0.5, 0.3, 0.3, 0.05), rect(0.5, 0.3, 0.1, 0.05)],
      }),
    ],
    probes: [
      [0.55, 0.325, BLACK],
      [0.7, 0.325, YELLOW],
      [0.7, 0.36, WHITE],
    ],
  },
  {
    label: "straight highlighter: a band with round ends",
    records: [
      highlighterRecord("highlighterLine", {
        color: "#ffff00",
        opacity: 1,
        widthRatio: 0.05,
        start: point(0.3, 0.5),
        end: point(0.7, 0.5),
      }),
    ],
    probes: [
      [0.5, 0.52, YELLOW],
      [0.28, 0.5, YELLOW],
      [0.27, 0.5, WHITE],
      [0.28, 0.48, WHITE],
    ],
  },
  {
    label: "free highlighter: a band through every point",
    records: [
      highlighterRecord("highlighterFree", {
        id: "f",
        color: "#ffff00",
        opacity: 1,
        widthRatio: 0.03,
        points: [point(0.2, 0.7), point(0.5, 0.8), point(0.8, 0.7)],
      }),
    ],
    probes: [
      [0.5, 0.8, YELLOW],
      [0.35, 0.75, YELLOW],
      [0.5, 0.7, WHITE],
    ],
  },
  {
    label: "opacity 0 still shows faintly; missing colour is black; #rgb is read",
    records: [
      box("filledRectangle", "#000000", { opacity: 0, start: point(0.1, 0.3), end: point(0.3, 0.4) }),
      // Set after the builder's fields, which would fill in a colour.
      { ...box("filledRectangle"), color: undefined, start: point(0.4, 0.3), end: point(0.6, 0.4) },
      box("filledRectangle", "#f90", { opacity: 1.5, start: point(0.7, 0.3), end: point(0.9, 0.4) }),
    ],
    probes: [
      [0.2, 0.35, [242, 242, 242]],
      [0.5, 0.35, BLACK],
      [0.8, 0.35, [255, 153, 0]],
    ],
  },
  {
    label: "comments, unknown types and records without geometry draw nothing",
    records: [
      commentRecord({ id: "c", rects: [rect(0.4, 0.4, 0.2, 0.05)], text: "t", comment: "nota" }),
      { id: "u", type: "sticker", color: "#ff0000", start: { x: 0.1, y: 0.1 }, end: { x: 0.9, y: 0.9 } },
      { id: "l", type: "line", color: "#ff0000", start: { x: 0.1, y: 0.5 } },
      { id: "r", type: "filledRectangle", color: "#ff0000", start: { x: "a", y: 0 }, end: { x: 1, y: 1 } },
      { id: "b", type: "blur", start: { x: 0.1, y: 0.1 } },
    ],
    probes: [
      [0.5, 0.42, WHITE],
      [0.5, 0.5, WHITE],
      [0.8, 0.8, WHITE],
    ],
  },
];

/** @param {number[]} actual @param {number[]} expected */
function sameColour(actual, expected, tolerance = 24) {
  return actual.every((value, index) => Math.abs(value - expected[index]) <= tolerance);
}

/**
 * Every probe of a page at once, so one wrong colour does not hide the others.
 * @param {{ at: (u: number, v: number) => number[] }} pixels
 * @param {[number, number, number[]][]} probes
 */
function assertProbes(pixels, probes) {
  const failures = [];
  for (const [u, v, expected] of probes) {
    const actual = pixels.at(u, v);
    if (!sameColour(actual, expected)) {
      failures.push(`at (${u.toFixed(3)}, ${v.toFixed(3)}) ${actual} instead of ${expected}`);
    }
  }
  assert.deepEqual(failures, []);
}

describe("writeMarkedCopy", () => {
  test("draws each mark type where its record lies", async (t) => {
    const source = await makePdf({ pages: MARK_CASES.length, size: [400, 400], text: () => " " });
    /** @type {Record<string, any[]>} */
    const annotations = {};
    MARK_CASES.forEach(({ records }, index) => {
      annotations[String(index + 1)] = records;
    });
    // Records under a page the document does not have are left out.
    annotations[String(MARK_CASES.length + 3)] = [box("filledRectangle", "#ff0000")];
    const copy = await markedCopyOf(source, annotations);

    for (const [index, { label, probes }] of MARK_CASES.entries()) {
      await t.test(label, () => {
        assertProbes(renderPagePixels(copy, { page: index + 1, dpi: 144 }), probes);
      });
    }

    assertWellFormed(copy);
    const reread = await PDFDocument.load(copy);
    assert.equal(reread.getPageCount(), MARK_CASES.length);
    // Short marks are written as they are, long ones compressed: the cases above show both.
    const markFilters = new Set(
      reread.getPages().flatMap((page) => {
        const contents = page.node.Contents();
        return contents instanceof PDFArray
          ? [String(contents.lookup(contents.size() - 1).dict.get(PDFName.of("Filter")))]
          : [];
      }),
    );
    assert.ok(markFilters.has("/FlateDecode") && markFilters.has("undefined"), [...markFilters].join(", "));
    const notes = MARK_CASES.map((_, index) => reread.getPage(index).node.Annots()?.size() ?? 0);
    assert.deepEqual(
      notes,
      MARK_CASES.map(({ records }) => (records.some((r) => r.type === "comment") ? 1 : 0)),
    );
  });

  test("never changes the source bytes or the records", async () => {
    const source = await makePdf({ size: [400, 400] });
    const before = source.slice();
    const records = Object.freeze([Object.freeze(box("rectangle", "#ff0000"))]);
    await markedCopyOf(source, Object.freeze({ 1: records }));
    assert.deepEqual(source, before);
  });

  test("a copy without records keeps pages, text and permanent file identifier, and is written anew", async () => {
    const folder = mkdtempSync(join(tmpdir(), "marked-copy-"));
    try {
      const document = await PDFDocument.load(await makePdf({ pages: 3, title: "Origem" }));
      document.setProducer("Origem Producer");
      writeFileSync(join(folder, "plain.pdf"), await document.save());
      // qpdf gives the source a file identifier, as most writers do.
      execFileSync("qpdf", [join(folder, "plain.pdf"), join(folder, "source.pdf")]);
      const source = new Uint8Array(readFileSync(join(folder, "source.pdf")));
      const copy = await markedCopyOf(source, {});
      writeFileSync(join(folder, "copy.pdf"), copy);
      const trailerId = (file) =>
        execFileSync("qpdf", ["--show-object=trailer", join(folder, file)], { encoding: "latin1" }).match(
          /\/ID \[[^\]]*\]/,
        )?.[0];
      // A changed file: the permanent identifier stays, the changing one is new.
      const ids = (file) => trailerId(file).match(/<[0-9a-f]+>/g);
      assert.equal(ids("source.pdf").length, 2);
      assert.equal(ids("copy.pdf")[0], ids("source.pdf")[0]);
      assert.notEqual(ids("copy.pdf")[1], ids("source.pdf")[1]);
      assert.notEqual(ids("copy.pdf")[1], ids("copy.pdf")[0]);
      const text = execFileSync("pdftotext", [join(folder, "copy.pdf"), "-"], { encoding: "utf8" });
      assert.match(text, /Página 1[\s\S]*Página 2[\s\S]*Página 3/);
      const reread = await PDFDocument.load(copy);
      assert.equal(reread.getPageCount(), 3);
      assert.equal(reread.getTitle(), "Origem");
      assert.notEqual(reread.getProducer(), "Origem Producer");
      // A whole new file, not an update appended to the source.
      assert.equal(Buffer.from(copy).toString("latin1").match(/%%EOF/g).length, 1);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  test("every copy is a changed file of its own, marked as a marked copy", async (t) => {
    const idOf = (document) => {
      const ids = document.context.trailerInfo.ID;
      return ids ? [0, 1].map((i) => Buffer.from(ids.get(i).asBytes()).toString("hex")) : null;
    };
    const withId = async (first) => {
      const document = await PDFDocument.load(await makePdf({ pages: 1 }));
      if (first !== null) {
        const id = PDFHexString.of(first);
        document.context.trailerInfo.ID = document.context.obj([id, id]);
      }
      return document.save();
    };
    const permanent = "00112233445566778899aabbccddeeff";
    const cases = [
      ["a source with an identifier keeps its first one", permanent, permanent],
      ["a source without an identifier gets a new one", null, undefined],
      ["a source whose identifier is all zero bytes gets a new one", "0".repeat(32), undefined],
      ["a source whose identifier is too short gets a new one", "0011", undefined],
    ];
    for (const [name, first, keptFirst] of cases) {
      await t.test(name, async () => {
        const source = await withId(first);
        const copies = [];
        for (let round = 0; round < 2; round++) {
          const copy = await PDFDocument.load(await markedCopyOf(source, {}));
          const [copyFirst, copySecond] = idOf(copy);
          assert.equal(copyFirst.length, 32);
          if (keptFirst) {
            assert.equal(copyFirst, keptFirst);
          }
          assert.notEqual(copySecond, copyFirst);
          assert.equal(copy.getInfoDict().get(PDFName.of("BriselMarkedCopy")), PDFBool.True);
          copies.push(copySecond);
        }
        assert.notEqual(copies[0], copies[1], "two copies of one source differ from each other");
      });
    }
  });

  test("marks of one look share one graphics state, however many segments they have", async () => {
    const points = Array.from({ length: 300 }, (_, i) => point(0.1 + i * 0.002, 0.5 + 0.1 * Math.sin(i / 10)));
    const pen = penRecord({ id: "p", color: "#ff0000", opacity: 0.5, thicknessRatio: 0.004, points });
    const source = await makePdf({ pages: 2 });
    const copy = await markedCopyOf(source, { 1: [pen], 2: [pen] });
    const reread = await PDFDocument.load(copy);
    for (const page of reread.getPages()) {
      const states = page.node.Resources().lookup(PDFName.of("ExtGState"), PDFDict);
      assert.equal(states.keys().length, 1);
    }
    const allStates = reread.context
      .enumerateIndirectObjects()
      .filter(([, object]) => object instanceof PDFDict && object.get(PDFName.of("Type")) === PDFName.of("ExtGState"));
    assert.equal(allStates.length, 1);
    assert.ok(copy.length < source.length + 60_000, `copy of ${copy.length} bytes`);
  });

  test("an encrypted source is refused", async () => {
    const locked = new Uint8Array(await makeEncryptedPdf());
    await assert.rejects(markedCopyOf(locked, { 1: [box("rectangle", "#f00")] }), /encrypted/i);
  });
});

describe("turned and cropped pages", () => {
  // Each page is 300 by 500 points; what the reader shows is its crop box turned by its /Rotate.
  const PAGES = [
    { label: "upright", rotate: 0 },
    { label: "turned 90", rotate: 90 },
    { label: "turned 180", rotate: 180 },
    { label: "turned 270", rotate: 270 },
    { label: "turned -90", rotate: -90 },
    { label: "cropped away from 0,0", rotate: 0, crop: [40, 60, 200, 300] },
    { label: "cropped and turned 90", rotate: 90, crop: [40, 60, 200, 300] },
  ];
  const RECORDS = [
    twoPointRecord("filledRectangle", { id: "r", color: "#ff0000", start: point(0.1, 0.1), end: point(0.3, 0.2) }),
    // A wide ellipse stays wide as shown.
    twoPointRecord("filledEllipse", { id: "e", color: "#0000ff", start: point(0.5, 0.5), end: point(0.9, 0.6) }),
    twoPointRecord("line", {
      id: "l",
      color: "#00ff00",
      thicknessRatio: 0.02,
      start: point(0.1, 0.8),
      end: point(0.9, 0.8),
    }),
  ];
  const PROBES = [
    [0.2, 0.15, RED],
    [0.2, 0.25, WHITE],
    [0.4, 0.15, WHITE],
    [0.85, 0.55, BLUE],
    [0.7, 0.64, WHITE],
    [0.5, 0.8, GREEN],
    [0.5, 0.85, WHITE],
  ];

  test("marks land where they lie on the page as shown", async (t) => {
    const document = await PDFDocument.load(await makePdf({ pages: PAGES.length, size: [300, 500], text: () => " " }));
    PAGES.forEach(({ rotate, crop }, index) => {
      const page = document.getPage(index);
      page.setRotation(degrees(rotate));
      if (crop) {
        page.setCropBox(...crop);
      }
    });
    const source = await document.save();
    const annotations = Object.fromEntries(PAGES.map((_, index) => [String(index + 1), RECORDS]));
    const copy = await markedCopyOf(source, annotations);

    for (const [index, { label }] of PAGES.entries()) {
      await t.test(label, () => {
        assertProbes(renderPagePixels(copy, { page: index + 1, dpi: 144 }), PROBES);
      });
    }
  });
});

describe("pages the writer reads otherwise than the viewer", () => {
  const PAGE = "/Type /Page /MediaBox [0 0 300 400]";
  // A leaf without its /Type: the viewer shows it, the writer's library does not see a page.
  const UNTYPED = "/MediaBox [0 0 300 400]";

  /** The operators a copy appended to the content of its page `index` (from 0). */
  async function marksOnPage(copy, index) {
    const reread = await PDFDocument.load(copy);
    const contents = reread.getPage(index).node.Contents();
    assert.ok(contents instanceof PDFArray, "the page's marks follow its own content");
    return Buffer.from(contents.lookup(contents.size() - 1).getContents()).toString("latin1");
  }

  test("a page without a usable media box takes its marks where the viewer showed them", async (t) => {
    // The viewer shows such a page at its library's fallback size, 612 by 792 points.
    for (const [name, entries] of [
      ["empty media box", "/Type /Page /MediaBox [0 0 0 0]"],
      ["no media box", "/Type /Page"],
    ]) {
      await t.test(name, async () => {
        const copy = await markedCopyOf(pdfOfPageEntries([entries]), { 1: [box("filledRectangle", "#ff0000")] });
        assert.match(await marksOnPage(copy, 0), /122\.4 316\.8 244\.8 316\.8 re f/);
        assertWellFormed(copy);
      });
    }
  });

  /** A page's own box entry (not one it inherits), as numbers; undefined when the page has none. */
  const ownBox = (document, index, name) =>
    document
      .getPage(index)
      .node.lookupMaybe(PDFName.of(name), PDFArray)
      ?.asArray()
      .map((item) => document.context.lookup(item).asNumber());
  /** The boxes of a page and of its page tree's root, as the file writes them. */
  const writtenBoxes = (document, index) => {
    const node = document.getPage(index).node;
    const entries = (dict) => ["MediaBox", "CropBox"].map((name) => String(dict.get(PDFName.of(name), true)));
    return { page: entries(node), tree: entries(node.Parent()) };
  };
  /** The filled box of `box`, 0.2 to 0.6 of the page as shown, and white around it. */
  const BOX_PROBES = [
    [0.4, 0.4, RED],
    [0.4, 0.1, WHITE],
    [0.4, 0.7, WHITE],
    [0.1, 0.4, WHITE],
    [0.7, 0.4, WHITE],
  ];
  /** Poppler's picture of a copy's page: the size of the box shown, and the mark inside it. */
  function assertShownByPoppler(copy, view, index = 0) {
    const pixels = renderPagePixels(copy, { page: index + 1, dpi: 72 });
    assert.deepEqual([pixels.width, pixels.height], [view[2] - view[0], view[3] - view[1]], "the size shown");
    assertProbes(pixels, BOX_PROBES);
  }

  test("a page shown in a box other than its own is written with the box it was shown in", async (t) => {
    const LETTER = [0, 0, 612, 792];
    const SOUND = "/MediaBox [0 0 300 400]";
    // The page's and the page tree's entries; the box the viewer shows; the page's own boxes in the copy.
    const cases = [
      ["an empty media box", "/MediaBox [0 0 0 0]", "", LETTER, { media: LETTER }],
      ["no media box at all", "", "", LETTER, { media: LETTER }],
      ["a media box of three numbers", "/MediaBox [0 0 612]", "", LETTER, { media: LETTER }],
      ["a name among the numbers", "/MediaBox [0 0 /W 792]", "", LETTER, { media: LETTER }],
      ["a number that refers to no object", "/MediaBox [0 0 612 9 0 R]", "", LETTER, { media: LETTER }],
      ["a media box of no height", "/MediaBox [0 0 612 0]", "", LETTER, { media: LETTER }],
      ["an empty media box over the tree's own", "/MediaBox [0 0 0 0]", SOUND, LETTER, { media: LETTER }],
      ["a null media box over the tree's own", "/MediaBox null", SOUND, LETTER, { media: LETTER }],
      [
        "an empty media box under a sound crop box",
        "/MediaBox [0 0 0 0] /CropBox [0 0 200 300]",
        "",
        [0, 0, 200, 300],
        { media: [0, 0, 200, 300], crop: [0, 0, 200, 300] },
      ],
      ["an empty crop box", `${SOUND} /CropBox [0 0 0 0]`, "", [0, 0, 300, 400], { crop: [0, 0, 300, 400] }],
      [
        "an empty crop box over the tree's own",
        `${SOUND} /CropBox [0 0 0 0]`,
        "/CropBox [0 0 100 100]",
        [0, 0, 300, 400],
        { crop: [0, 0, 300, 400] },
      ],
      ["a crop box of no height", `${SOUND} /CropBox [0 0 300 0]`, "", [0, 0, 300, 400], { crop: [0, 0, 300, 400] }],
      [
        "a crop box beside the media box",
        `${SOUND} /CropBox [500 500 600 600]`,
        "",
        [0, 0, 300, 400],
        { crop: [0, 0, 300, 400] },
      ],
    ];
    for (const [name, pageEntries, treeEntries, view, own] of cases) {
      await t.test(name, async () => {
        const source = pdfOfPageEntries([`/Type /Page ${pageEntries}`], " ", treeEntries);
        assert.deepEqual((await (await viewerPages(source)).page(1)).view, view, "the viewer's box");
        const copy = await markedCopyOf(source, { 1: [box("filledRectangle", "#ff0000")] });
        const reread = await PDFDocument.load(copy);
        const sourceDocument = await PDFDocument.load(source);
        // Where the copy writes no box of its own, the page keeps what it had.
        const expected = {
          media: own.media ?? ownBox(sourceDocument, 0, "MediaBox"),
          crop: own.crop ?? ownBox(sourceDocument, 0, "CropBox"),
        };
        assert.deepEqual({ media: ownBox(reread, 0, "MediaBox"), crop: ownBox(reread, 0, "CropBox") }, expected);
        assert.deepEqual((await (await viewerPages(copy)).page(1)).view, view, "the viewer shows the copy alike");
        assertShownByPoppler(copy, view);
        assertWellFormed(copy);
      });
    }
  });

  test("a page without marks gets the box it was shown in as well", async () => {
    const source = pdfOfPageEntries(["/Type /Page /MediaBox [0 0 0 0]", "/Type /Page /MediaBox [0 0 300 400]"], " ");
    const copy = await markedCopyOf(source, { 2: [box("filledRectangle", "#ff0000")] });
    const reread = await PDFDocument.load(copy);
    assert.deepEqual(ownBox(reread, 0, "MediaBox"), [0, 0, 612, 792]);
    assert.deepEqual(ownBox(reread, 1, "MediaBox"), [0, 0, 300, 400]);
    const pixels = renderPagePixels(copy, { page: 1, dpi: 72 });
    assert.deepEqual([pixels.width, pixels.height], [612, 792]);
  });

  test("sound boxes are kept as the file writes them", async (t) => {
    const cases = [
      ["a media box", "/MediaBox [0 0 300 400]", "", [0, 0, 300, 400]],
      ["a media box from its far corner", "/MediaBox [300 400 0 0]", "", [0, 0, 300, 400]],
      ["a media box away from 0,0", "/MediaBox [10 20 310 420]", "", [10, 20, 310, 420]],
      ["a crop box inside", "/MediaBox [0 0 300 400] /CropBox [20 30 200 300]", "", [20, 30, 200, 300]],
      [
        "a crop box reaching past the media box",
        "/MediaBox [0 0 300 400] /CropBox [100 100 250 500]",
        "",
        [100, 100, 250, 400],
      ],
      ["boxes of the page tree", "", "/MediaBox [0 0 300 400] /CropBox [10 10 290 390]", [10, 10, 290, 390]],
      ["the page's own over the tree's", "/MediaBox [0 0 200 300]", "/MediaBox [0 0 0 0]", [0, 0, 200, 300]],
    ];
    for (const [name, pageEntries, treeEntries, view] of cases) {
      await t.test(name, async () => {
        const source = pdfOfPageEntries([`/Type /Page ${pageEntries}`], " ", treeEntries);
        assert.deepEqual((await (await viewerPages(source)).page(1)).view, view, "the viewer's box");
        const copy = await markedCopyOf(source, { 1: [box("filledRectangle", "#ff0000")] });
        assert.deepEqual(
          writtenBoxes(await PDFDocument.load(copy), 0),
          writtenBoxes(await PDFDocument.load(source), 0),
        );
        assertShownByPoppler(copy, view);
      });
    }
  });

  test("a copy whose pages do not match the viewer's is refused, never written with a page added", async (t) => {
    const cases = [
      ["a page tree read as empty, with marks", [UNTYPED], { 1: [box("filledRectangle", "#ff0000")] }],
      ["a page tree read as empty, without marks", [UNTYPED], {}],
      ["one page of two left unread", [PAGE, UNTYPED], { 1: [box("filledRectangle", "#ff0000")] }],
    ];
    for (const [name, pages, annotations] of cases) {
      await t.test(name, async () => {
        const source = pdfOfPageEntries(pages);
        assert.equal((await viewerPages(source)).count, pages.length);
        await assert.rejects(markedCopyOf(source, annotations), /pages where the viewer shows/);
      });
    }
  });

  test("a page box that cannot hold a mark where it was shown fails the copy", async () => {
    const source = await makePdf({ size: [400, 400] });
    const shownPages = { ...(await viewerPages(source)), page: async () => ({ view: [0, 0, 0, 0], rotation: 0 }) };
    const annotations = { 1: [box("filledRectangle", "#ff0000")] };
    await assert.rejects(writeMarkedCopy({ bytes: source, annotations, shownPages }), /cannot be mapped/);
  });

  test("a blur box whose page image cannot be made fails the copy", async () => {
    // The blur extension's entry needs the page's viewer; its PDF drawing is this.
    registerMarkType({ type: "blur", hitTest: () => false, paint: () => {}, paintPdf: (marks, r) => marks.blur(r) });
    const source = await makePdf({ size: [400, 400] });
    const blur = blurRecord({ id: "b" });
    await assert.rejects(markedCopyOf(source, { 1: [box("filledRectangle", "#ff0000"), blur] }), /no page image/);
  });
});
