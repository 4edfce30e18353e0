import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { normalizedPdfName, textFileName } from "../../../web/src/export/browser-save.js";

describe("normalizedPdfName", () => {
  const cases = [
    ["colon and question mark become hyphens", "Ata: revisão?.pdf", "Ata- revisão-.pdf"],
    ["every Windows-reserved character", 'a<b>c:d"e/f\\g|h?i*j', "a-b-c-d-e-f-g-h-i-j.pdf"],
    ["control characters", "linha\u0000um\u001fdois\tfim", "linha-um-dois-fim.pdf"],
    ["only spaces and dots", " . .. . ", "documento-marcado.pdf"],
    ["empty", "", "documento-marcado.pdf"],
    ["upper-case ending kept", "RELATORIO.PDF", "RELATORIO.PDF"],
    ["missing ending appended", "contrato-marcado", "contrato-marcado.pdf"],
    ["trailing dot and space removed", "contrato.pdf. ", "contrato.pdf"],
    ["long run of trailing dots and spaces", "nota . . ...  ", "nota.pdf"],
    ["surrounding white space trimmed", "  \u00a0relatório\u00a0 ", "relatório.pdf"],
    ["pdf inside the name is not an ending", "pdf-notes", "pdf-notes.pdf"],
    ["a name that becomes only hyphens stays", "???", "---.pdf"],
  ];
  for (const [label, input, expected] of cases) {
    test(label, () => assert.equal(normalizedPdfName(input), expected));
  }
});

describe("textFileName", () => {
  const cases = [
    ["upper-case ending kept", "COMENTARIOS.TXT", "COMENTARIOS.TXT"],
    ["mixed-case ending kept", "notas.Txt", "notas.Txt"],
    ["other names get the ending", "contrato-comentarios", "contrato-comentarios.txt"],
    ["no other change to the name", "a:b?.pdf", "a:b?.pdf.txt"],
  ];
  for (const [label, input, expected] of cases) {
    test(label, () => assert.equal(textFileName(input), expected));
  }
});
