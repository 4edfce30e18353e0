import assert from "node:assert/strict";
import { test } from "node:test";

import { savedFileName } from "../../../web/src/platform/desktop-bridge.js";

test("a saved file's display name is the chosen path's last component, of either separator", async (t) => {
  const cases = [
    ["C:\\Users\\ana\\Documentos\\Contrato-marcado.pdf", "Contrato-marcado.pdf"],
    ["/home/ana/Contrato marcado.pdf", "Contrato marcado.pdf"],
    ["C:\\dados/misto\\final.pdf", "final.pdf"],
    ["sem-pasta.txt", "sem-pasta.txt"],
    ["/home/ana/pasta/", "sugerido.pdf"],
    ["C:\\pasta\\", "sugerido.pdf"],
  ];
  for (const [path, expected] of cases) {
    await t.test(path, () => {
      assert.equal(savedFileName(path, "sugerido.pdf"), expected);
    });
  }
});
