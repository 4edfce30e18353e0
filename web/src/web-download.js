// The only thing a public web host shows: a card that offers the Windows installer.
// It imports nothing: the build also ships this file as a classic script, which draws the card on a
// page opened from a local file, where browsers run no module script.

/**
 * @param {string} tag
 * @param {string} style inline style of the element
 * @param {string} [text]
 * @returns {HTMLElement}
 */
function styledElement(tag, style, text) {
  const element = document.createElement(tag);
  element.style.cssText = style;
  if (text !== undefined) {
    element.textContent = text;
  }
  return element;
}

/**
 * Replaces the whole page by the download card of the given version.
 * @param {string} version
 */
export function renderWebDownloadOnly(version) {
  document.title = "Brisel PDF Quenfor - Download";

  const region = styledElement(
    "main",
    "min-height:100vh;display:grid;place-items:center;padding:24px;" +
      "background:linear-gradient(140deg,#f3f6fb,#e7edf8);" +
      "font-family:'Segoe UI',Tahoma,sans-serif;color:#1f2937;box-sizing:border-box",
  );
  const card = styledElement(
    "section",
    "width:min(560px,96vw);background:#fff;border:1px solid #d4dce8;border-radius:16px;" +
      "box-shadow:0 18px 45px rgba(15,23,42,.12);padding:28px 24px;box-sizing:border-box",
  );
  const link = styledElement(
    "a",
    "display:inline-flex;align-items:center;justify-content:center;height:46px;padding:0 20px;" +
      "border-radius:10px;background:#1d4ed8;color:#fff;text-decoration:none;font-weight:700",
    `Baixar instalador v${version}`,
  );
  link.href = `/updates/Brisel-PDF-Quenfor_${version}_x64-setup.exe`;
  link.download = "";

  card.append(
    styledElement(
      "p",
      "margin:0 0 8px;font-size:12px;font-weight:700;color:#3b82f6;letter-spacing:.08em;text-transform:uppercase",
      "Quenfor",
    ),
    styledElement("h1", "margin:0 0 8px;font-size:28px;line-height:1.2", "Brisel PDF para Windows"),
    styledElement(
      "p",
      "margin:0 0 18px;color:#475569;line-height:1.55",
      "O brisel funciona exclusivamente no aplicativo instalado. " +
        "Este site serve apenas para baixar e atualizar o instalador oficial.",
    ),
    link,
    styledElement("p", "margin:14px 0 0;font-size:12px;color:#64748b", `Versão atual: v${version}`),
  );
  region.append(card);
  document.body.replaceChildren(region);
  // The application's page never scrolls as a whole; the card must, or a short window cuts off the link.
  document.documentElement.style.overflow = "auto";
  document.body.style.cssText = "display:block;height:auto;overflow:visible";
}
