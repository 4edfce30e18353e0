// Comment notes in a written PDF: placement, contents, and the page's existing annotations.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { degrees, PDFArray, PDFDict, PDFDocument, PDFHexString, PDFName } from "pdf-lib";
import { shownPageFrame } from "../../../web/src/export/page-frame.js";
import { addPdfComment, noteIconSize, noteRect } from "../../../web/src/export/pdf-comments.js";

/** Writes a one-page PDF with the given comments as notes, saves it and reads its notes back. */
async function notesAfterSave({ size = [612, 792], comments, before = 0, rotate = 0 }) {
  const document = await PDFDocument.create();
  const page = document.addPage(size);
  page.setRotation(degrees(rotate));
  for (let index = 0; index < before; index++) {
    const link = document.context.obj({ Type: "Annot", Subtype: "Link", Rect: [0, 0, 10, 10] });
    page.node.addAnnot(document.context.register(link));
  }
  const frame = shownPageFrame({ view: [0, 0, ...size], rotation: rotate });
  for (const annotation of comments) {
    addPdfComment(document, page, annotation, frame);
  }
  const reread = await PDFDocument.load(await document.save());
  const annots = reread.getPage(0).node.lookupMaybe(PDFName.of("Annots"), PDFArray);
  return (annots?.asArray() ?? []).map((ref) => reread.context.lookup(ref, PDFDict));
}

/** @param {PDFDict} dict @param {string} key */
function text(dict, key) {
  return dict.lookup(PDFName.of(key), PDFHexString).decodeText();
}

/** @param {PDFDict} dict */
function rectOf(dict) {
  return dict
    .lookup(PDFName.of("Rect"), PDFArray)
    .asArray()
    .map((n) => n.asNumber());
}

function assertClose(actual, expected) {
  assert.equal(actual.length, expected.length);
  actual.forEach((value, index) => assert.ok(Math.abs(value - expected[index]) < 1e-6, `${actual} vs ${expected}`));
}

describe("note icon size", () => {
  for (const [width, size] of [
    [612, 14.688],
    [400, 12],
    [1000, 18],
  ]) {
    test(`on a page ${width} points wide it is ${size}`, () => assert.ok(Math.abs(noteIconSize(width) - size) < 1e-9));
  }
});

describe("note placement", () => {
  const W = 612;
  const H = 792;
  const s = 14.688;
  const cases = [
    {
      label: "centred on the last rectangle's right edge, hanging from its top",
      rects: [
        { x: 0.1, y: 0.1, width: 0.1, height: 0.02 },
        { x: 0.2, y: 0.5, width: 0.3, height: 0.02 },
      ],
      expected: [0.5 * W - s / 2, H - 0.5 * H - s],
    },
    {
      label: "a rectangle ending at the right edge gives an icon flush with it",
      rects: [{ x: 0.5, y: 0.4, width: 0.5, height: 0.02 }],
      expected: [W - s, H - 0.4 * H - s],
    },
    {
      label: "a rectangle at the top gives an icon flush with the top",
      rects: [{ x: 0.1, y: 0, width: 0.2, height: 0.02 }],
      expected: [0.3 * W - s / 2, H - s],
    },
    {
      label: "a rectangle at the bottom left keeps the icon inside the page",
      rects: [{ x: 0, y: 1, width: 0, height: 0 }],
      expected: [0, 0],
    },
    {
      label: "without rectangles, near the top-left corner",
      rects: undefined,
      expected: [0.03 * W - s / 2, 0.97 * H - s],
    },
    { label: "with an empty list, the same", rects: [], expected: [0.03 * W - s / 2, 0.97 * H - s] },
    {
      label: "with an unreadable last rectangle, the same",
      rects: [{ x: 0.5, y: null, width: 0.1, height: 0.02 }],
      expected: [0.03 * W - s / 2, 0.97 * H - s],
    },
  ];
  for (const { label, rects, expected } of cases) {
    test(label, () => {
      const [x, y] = expected;
      assertClose(noteRect(rects, W, H), [x, y, x + s, y + s]);
    });
  }
});

describe("addPdfComment", () => {
  test("writes a closed, printable text note with author, subject and the passage", async () => {
    const [note] = await notesAfterSave({
      comments: [{ comment: "  Ver ", text: " art. 5 ", rects: [{ x: 0.2, y: 0.5, width: 0.3, height: 0.02 }] }],
    });
    assert.deepEqual(
      note.keys().map((key) => key.decodeText()),
      ["Type", "Subtype", "Rect", "Contents", "T", "Subj", "Name", "C", "F", "Open"],
    );
    assert.equal(note.get(PDFName.of("Subtype")), PDFName.of("Text"));
    assert.equal(note.get(PDFName.of("Name")), PDFName.of("Comment"));
    assert.equal(text(note, "Contents"), "Ver\n\nTrecho comentado: art. 5");
    assert.match(note.get(PDFName.of("Contents")).asString(), /^FEFF0056/);
    assert.equal(text(note, "T"), "Quenfor");
    assert.equal(text(note, "Subj"), "Comentário");
    assertClose(rectOf(note), [306 - 7.344, 396 - 14.688, 306 + 7.344, 396]);
    assertClose(
      note
        .lookup(PDFName.of("C"), PDFArray)
        .asArray()
        .map((n) => n.asNumber()),
      [1, 0.72, 0.12],
    );
    assert.equal(note.get(PDFName.of("F")).asNumber(), 4);
    assert.equal(note.get(PDFName.of("Open")).asBoolean(), false);
    assert.equal(note.get(PDFName.of("AP")), undefined);
    assert.equal(note.get(PDFName.of("Popup")), undefined);
  });

  test("contents without a passage, text beyond the basic plane", async () => {
    const notes = await notesAfterSave({
      comments: [{ comment: "só o comentário", text: "   " }, { comment: "emoji 😀 ok" }],
    });
    assert.deepEqual(
      notes.map((note) => text(note, "Contents")),
      ["só o comentário", "emoji 😀 ok"],
    );
  });

  test("empty or blank comments add no note", async () => {
    const notes = await notesAfterSave({ comments: [{ comment: "   \n" }, { comment: "" }, { text: "trecho" }] });
    assert.equal(notes.length, 0);
  });

  test("existing annotations stay, new notes follow them in order", async () => {
    const notes = await notesAfterSave({ before: 2, comments: [{ comment: "um" }, { comment: "dois" }] });
    assert.deepEqual(
      notes.map((note) => note.get(PDFName.of("Subtype")).decodeText()),
      ["Link", "Link", "Text", "Text"],
    );
    assert.deepEqual([text(notes[2], "Contents"), text(notes[3], "Contents")], ["um", "dois"]);
  });

  test("on a turned page the icon sits where the passage shows", async () => {
    // Shown 500 wide and 300 high: icon 12 points, at 244..256 across and 138..150 up as shown, which
    // on the page itself (turned a quarter clockwise for display) is x 150..162, y 244..256.
    const [note] = await notesAfterSave({
      size: [300, 500],
      rotate: 90,
      comments: [{ comment: "girado", rects: [{ x: 0.2, y: 0.5, width: 0.3, height: 0.02 }] }],
    });
    assertClose(rectOf(note), [150, 244, 162, 256]);
  });
});
