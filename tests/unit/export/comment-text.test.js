// The comments text file: its lines, its name, and when it is handed to the save channel.
import assert from "node:assert/strict";
import { afterEach, describe, test } from "node:test";
import {
  exportCommentsText,
  formatCommentsAsText,
  normalizedCommentTextName,
} from "../../../web/src/export/comment-text.js";
import { commentRecord, highlightRecord, penRecord } from "../../support/records.js";

/** A comment record as the comment dialog stores it. */
const comment = (id, passage, text) => commentRecord({ id, rects: [], text: passage, comment: text });

describe("formatCommentsAsText", () => {
  test("lists comments by page number with CR LF lines and exactly one final line break", () => {
    const annotations = {
      10: [comment("d", "item d", "quarto")],
      3: [comment("a", "art. 5", "Ver"), highlightRecord({ id: "h", rects: [], text: "grifo" })],
      9: [comment("b", "item b", "segundo"), comment("c", "item c", "terceiro  ")],
    };
    const text = formatCommentsAsText("Contrato.pdf", annotations);
    assert.equal(
      text,
      [
        "COMENTÁRIOS DO PDF",
        "Documento: Contrato.pdf",
        "Total de comentários: 4",
        "",
        "1. Página 3",
        "Trecho: art. 5",
        "Comentário: Ver",
        "",
        "2. Página 9",
        "Trecho: item b",
        "Comentário: segundo",
        "",
        "3. Página 9",
        "Trecho: item c",
        "Comentário: terceiro  ",
        "",
        "4. Página 10",
        "Trecho: item d",
        "Comentário: quarto",
      ].join("\r\n") + "\r\n",
    );
  });

  const edgeCases = [
    {
      label: "a missing passage reads as the stand-in",
      annotations: { 1: [{ id: "x", type: "comment", comment: "nota" }] },
      tail: "1. Página 1\r\nTrecho: Trecho comentado\r\nComentário: nota\r\n",
    },
    {
      label: "an empty last comment loses the space after its colon",
      annotations: { 1: [comment("x", "a", "primeiro"), comment("y", "b", "")] },
      tail: "Comentário: primeiro\r\n\r\n2. Página 1\r\nTrecho: b\r\nComentário:\r\n",
    },
    {
      label: "an empty comment elsewhere keeps the space after its colon",
      annotations: { 1: [comment("x", "a", ""), comment("y", "b", "fim")] },
      tail: "Comentário: \r\n\r\n2. Página 1\r\nTrecho: b\r\nComentário: fim\r\n",
    },
    {
      label: "line breaks inside a comment stay single LF",
      annotations: { 2: [comment("x", "linha 1\nlinha 2", "a\nb")] },
      tail: "Trecho: linha 1\nlinha 2\r\nComentário: a\nb\r\n",
    },
    {
      label: "no comments gives the header alone",
      annotations: { 1: [penRecord({ id: "p", points: [] })] },
      tail: "Documento: a.pdf\r\nTotal de comentários: 0\r\n",
    },
  ];
  for (const { label, annotations, tail } of edgeCases) {
    test(label, () => {
      const text = formatCommentsAsText("a.pdf", annotations);
      assert.ok(text.endsWith(tail), JSON.stringify(text));
    });
  }
});

describe("normalizedCommentTextName", () => {
  const cases = [
    ["ending removed in any case", "Relatório Final.PDF", "Relatório Final-comentarios.txt"],
    ["plain name", "Contrato.pdf", "Contrato-comentarios.txt"],
    ["nothing but the ending", ".pdf", "documento-comentarios.txt"],
    ["empty", "", "documento-comentarios.txt"],
    ["colon becomes a hyphen", "Ata: 12.pdf", "Ata- 12-comentarios.txt"],
    ["reserved characters and controls", 'a<b>c"d/e\\f|g?h*i\tj.pdf', "a-b-c-d-e-f-g-h-i-j-comentarios.txt"],
    ["trailing dots and spaces removed after the ending", "nota. . .pdf", "nota-comentarios.txt"],
    ["only dots left", "...pdf", "documento-comentarios.txt"],
    ["the ending is removed once", "a.pdf.pdf", "a.pdf-comentarios.txt"],
    ["no ending", "scan", "scan-comentarios.txt"],
  ];
  for (const [label, input, expected] of cases) {
    test(label, () => assert.equal(normalizedCommentTextName(input), expected));
  }
});

describe("exportCommentsText", () => {
  afterEach(() => {
    delete globalThis.BriselTextSave;
  });

  /** A save channel that records its calls and answers `answer`. */
  function channel(answer) {
    const calls = [];
    globalThis.BriselTextSave = {
      save: async (text, name) => {
        calls.push({ text, name });
        return typeof answer === "function" ? answer() : answer;
      },
    };
    return calls;
  }

  const annotations = { 1: [comment("x", "art. 5", "Ver")] };

  test("hands text and name to the channel and answers by its status", async (t) => {
    for (const [answer, expected] of [
      [{ status: "saved", fileName: "x.txt" }, true],
      [{ status: "cancelled" }, false],
    ]) {
      await t.test(answer.status, async () => {
        const calls = channel(answer);
        assert.equal(await exportCommentsText("Contrato.pdf", annotations), expected);
        assert.deepEqual(calls, [
          { text: formatCommentsAsText("Contrato.pdf", annotations), name: "Contrato-comentarios.txt" },
        ]);
      });
    }
  });

  test("without comments nothing is saved", async () => {
    const calls = channel({ status: "saved" });
    assert.equal(await exportCommentsText("a.pdf", { 1: [highlightRecord({ id: "h" })] }), false);
    assert.equal(await exportCommentsText("a.pdf", {}), false);
    assert.deepEqual(calls, []);
  });

  test("a failing channel rejects with its error", async () => {
    channel(() => {
      throw new Error("disco cheio");
    });
    await assert.rejects(exportCommentsText("a.pdf", annotations), /disco cheio/);
  });
});
