// The article that holds one page of the continuous view with its label, and the article that stands
// in for a page the PDF library cannot read: a blank page that says so, with no canvas and no layer,
// so that nothing is drawn there and no mark can be made on it.

export const UNREADABLE_PAGE_TEXT = "Não foi possível ler esta página.";

/**
 * @template {HTMLElement} E
 * @param {E} element
 * @param {{ width: number, height: number }} viewport
 * @returns {E}
 */
export function sizedToViewport(element, viewport) {
  element.style.width = `${viewport.width}px`;
  element.style.height = `${viewport.height}px`;
  return element;
}

/**
 * A page's article: its page box, empty, at the viewport's size, and its label below.
 * @param {number} pageNumber
 * @param {{ width: number, height: number }} viewport CSS px
 * @returns {{ wrapper: HTMLElement, shell: HTMLElement }}
 */
export function createPageArticle(pageNumber, viewport) {
  const wrapper = document.createElement("article");
  wrapper.className = "pdf-page";
  wrapper.dataset.pageNumber = String(pageNumber);
  const shell = sizedToViewport(document.createElement("div"), viewport);
  shell.className = "page-shell";
  const label = document.createElement("div");
  label.className = "page-label";
  label.textContent = `Página ${pageNumber}`;
  wrapper.append(shell, label);
  return { wrapper, shell };
}

/**
 * The article of a page that cannot be read.
 * @param {number} pageNumber
 * @param {{ width: number, height: number }} size CSS px
 * @returns {{ wrapper: HTMLElement, shell: HTMLElement }}
 */
export function createUnreadablePageArticle(pageNumber, size) {
  const article = createPageArticle(pageNumber, size);
  article.wrapper.classList.add("is-unreadable");
  const text = document.createElement("p");
  text.className = "unreadable-page-text";
  text.textContent = UNREADABLE_PAGE_TEXT;
  article.shell.append(text);
  return article;
}
