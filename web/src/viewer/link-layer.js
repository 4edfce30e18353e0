// The clickable hitboxes laid over a page's link annotations, the policy that decides which web
// addresses a link may open, and the mapping of a link's destination to a place on its page.

/** Schemes a link may open; every other link is shown but blocked. */
const ALLOWED_URL_SCHEMES = new Set(["http:", "https:", "mailto:"]);
/** Hitboxes smaller than this (CSS px) in either direction cannot be aimed at and are left out. */
const MIN_HITBOX_SIZE_PX = 2;

export const LINK_NOTICES = Object.freeze({
  blocked: "Link bloqueado por segurança. Somente http, https e mailto são permitidos.",
  destinationMissing: "A referência interna deste link não pôde ser localizada.",
  pageMissing: "A página de destino deste link não pôde ser localizada.",
  failed: "Não foi possível abrir o link interno deste PDF.",
});

const BLOCKED_LINK_LABEL = "Link bloqueado por segurança";

/**
 * The fields of a PDF.js annotation that the link layer reads.
 * @typedef {Object} LinkAnnotation
 * @property {string} subtype "Link" for links
 * @property {number[]} rect [x1, y1, x2, y2] in the page's user space
 * @property {unknown} [dest] a named destination (string) or an explicit one (array)
 * @property {string} [url] the library's validated absolute URL
 * @property {string} [unsafeUrl] the target as the file states it
 */

/**
 * What a hitbox does on click.
 * @typedef {Object} LinkActions
 * @property {(destination: unknown) => void} openDestination goes to an internal destination
 * @property {(text: string) => void} notify shows a notice
 */

/**
 * What the build needs of a page view.
 * @typedef {Object} LinkLayerTarget
 * @property {number} pageNumber
 * @property {any} page the PDF.js page
 * @property {any} viewport the page view's viewport, CSS px
 * @property {HTMLElement} linkLayer
 */

/**
 * The address a link may open, in its serialised form.
 * @param {unknown} raw the link's URL as the file or the library gives it
 * @returns {string} the normalised URL, or "" when the link is blocked
 */
export function normalizeLinkUrl(raw) {
  const text = String(raw ?? "").trim();
  if (!text) {
    return "";
  }
  let url;
  try {
    // No base: a relative reference does not parse, and so is blocked.
    url = new URL(text);
  } catch {
    return "";
  }
  return ALLOWED_URL_SCHEMES.has(url.protocol) ? url.href : "";
}

/**
 * The box of a link on the displayed page, cut to the page: a rectangle reaching past the page's edge
 * would otherwise catch clicks in the margin beside the page.
 * @param {number[]} rect [x1, y1, x2, y2] in the page's user space
 * @param {any} viewport the page's viewport
 * @returns {{ left: number, top: number, width: number, height: number }} CSS px of the page; the width
 *   or height is negative for a link wholly outside the page
 */
function hitboxBox(rect, viewport) {
  const [x1, y1] = viewport.convertToViewportPoint(rect[0], rect[1]);
  const [x2, y2] = viewport.convertToViewportPoint(rect[2], rect[3]);
  const left = Math.max(0, Math.min(x1, x2));
  const top = Math.max(0, Math.min(y1, y2));
  const right = Math.min(viewport.width, Math.max(x1, x2));
  const bottom = Math.min(viewport.height, Math.max(y1, y2));
  return { left, top, width: right - left, height: bottom - top };
}

/**
 * @param {LinkAnnotation} annotation
 * @param {LinkActions} actions
 * @returns {HTMLElement}
 */
function hitboxElement(annotation, actions) {
  if (annotation.dest) {
    const button = document.createElement("button");
    button.type = "button";
    button.title = "Ir para referência do PDF";
    button.setAttribute("aria-label", "Abrir referência interna do PDF");
    const destination = annotation.dest;
    button.addEventListener("click", (event) => {
      event.preventDefault();
      actions.openDestination(destination);
    });
    return button;
  }
  const anchor = document.createElement("a");
  const url = normalizeLinkUrl(annotation.url ?? annotation.unsafeUrl ?? "");
  if (!url) {
    anchor.href = "#";
    anchor.title = BLOCKED_LINK_LABEL;
    anchor.setAttribute("aria-label", BLOCKED_LINK_LABEL);
    anchor.addEventListener("click", (event) => {
      event.preventDefault();
      actions.notify(LINK_NOTICES.blocked);
    });
    return anchor;
  }
  anchor.href = url;
  anchor.title = url;
  anchor.setAttribute("aria-label", "Abrir link do PDF");
  if (!url.startsWith("mailto:")) {
    anchor.target = "_blank";
    anchor.rel = "noopener noreferrer";
  }
  return anchor;
}

/**
 * One link's hitbox.
 * @param {LinkAnnotation} annotation
 * @param {any} viewport the page's viewport
 * @param {LinkActions} actions
 * @returns {HTMLElement|null} null when the part of the link on its page is too small to aim at, or
 *   when the link lies nowhere
 */
export function createLinkHitbox(annotation, viewport, actions) {
  const box = hitboxBox(annotation.rect, viewport);
  if (
    !Number.isFinite(box.left) ||
    !Number.isFinite(box.top) ||
    !(box.width >= MIN_HITBOX_SIZE_PX) ||
    !(box.height >= MIN_HITBOX_SIZE_PX)
  ) {
    return null;
  }
  const element = hitboxElement(annotation, actions);
  element.className = "pdf-link-hitbox";
  element.style.left = `${box.left}px`;
  element.style.top = `${box.top}px`;
  element.style.width = `${box.width}px`;
  element.style.height = `${box.height}px`;
  return element;
}

/**
 * Lets a link layer's hitboxes take input, or not. Links that the pointer cannot reach (the styles let
 * the hitboxes take the pointer only in a layer marked interactive) are kept from the keyboard too:
 * out of the tab order, and inert.
 * @param {HTMLElement} layer
 * @param {boolean} interactive
 */
export function setLinkLayerInteractive(layer, interactive) {
  layer.classList.toggle("interactive", interactive);
  layer.inert = !interactive;
  for (const hitbox of layer.children) {
    if (interactive) {
      hitbox.removeAttribute("tabindex");
    } else {
      hitbox.setAttribute("tabindex", "-1");
    }
  }
}

/**
 * Fills a page view's link layer with the hitboxes of its links. Resolves in every case: a failure is a
 * console warning and leaves the page without links; work made stale (`isCurrent` false) stops silently.
 * @param {LinkLayerTarget} view
 * @param {{ isCurrent: () => boolean, interactive: () => boolean, actions: LinkActions,
 *   annotations?: Promise<any[]> }} options `annotations`: the page's annotations, when they were asked for
 *   already
 * @returns {Promise<void>}
 */
export async function buildLinkLayer(view, { isCurrent, interactive, actions, annotations: requested }) {
  const layer = view.linkLayer;
  layer.replaceChildren();
  if (!isCurrent()) {
    return;
  }
  try {
    const annotations = await (requested ?? view.page.getAnnotations({ intent: "display" }));
    if (!isCurrent()) {
      return;
    }
    const hitboxes = [];
    for (const annotation of annotations) {
      if (annotation.subtype !== "Link" || !Array.isArray(annotation.rect)) {
        continue;
      }
      const hitbox = createLinkHitbox(annotation, view.viewport, actions);
      if (hitbox) {
        hitboxes.push(hitbox);
      }
    }
    layer.append(...hitboxes);
    setLinkLayerInteractive(layer, interactive());
  } catch (error) {
    // A layer whose layout or document is gone has nothing to report.
    if (!isCurrent()) {
      return;
    }
    console.warn(`A camada de links da página ${view.pageNumber} não pôde ser concluída.`, error);
  }
}

/**
 * The explicit destination of a link.
 * @param {any} pdf the PDF.js document
 * @param {unknown} destination a named destination (string) or an explicit one (array)
 * @returns {Promise<unknown[]|null>}
 */
export async function resolveDestination(pdf, destination) {
  if (typeof destination === "string") {
    const explicit = await pdf.getDestination(destination);
    return Array.isArray(explicit) ? explicit : null;
  }
  return Array.isArray(destination) ? destination : null;
}

/**
 * The page an explicit destination names.
 * @param {any} pdf the PDF.js document
 * @param {unknown} pageReference the destination's first element: a 0-based index or a page reference
 * @returns {Promise<number>} the page number from 1, clamped to the document; 0 when no page is named
 */
export async function resolveDestinationPage(pdf, pageReference) {
  /** @param {number} index */
  const pageOf = (index) => Math.min(pdf.numPages, Math.max(1, Math.trunc(index) + 1));
  if (typeof pageReference === "number" && Number.isFinite(pageReference)) {
    return pageOf(pageReference);
  }
  if (pageReference && typeof pageReference === "object") {
    let index;
    try {
      index = await pdf.getPageIndex(pageReference);
    } catch {
      // The library refuses a reference that leads to no page of the document: that page cannot be found.
      return 0;
    }
    return pageOf(index);
  }
  return 0;
}

/**
 * Where an explicit destination lies on its page as displayed.
 * Only "XYZ" names a point; every other type lands on the top edge. The point is mapped through the
 * page's viewport, so a view box that does not start at 0 and a /Rotate are both honoured: on a page
 * turned by 90 or 270 degrees the displayed height runs along the user space's x axis, given by "left".
 * A coordinate that the destination leaves open takes the value of the displayed top-left corner.
 * @param {unknown} explicit the explicit destination [page, mode, ...parameters]
 * @param {any} viewport a viewport of the destination page, at any scale
 * @returns {number} the fraction 0..1 of the displayed page's height, from its top edge
 */
export function destinationFraction(explicit, viewport) {
  if (!Array.isArray(explicit) || explicit.length < 4 || /** @type {any} */ (explicit[1])?.name !== "XYZ") {
    return 0;
  }
  const [, , left, top] = explicit;
  const [cornerX, cornerY] = viewport.convertToPdfPoint(0, 0);
  const x = Number.isFinite(left) ? /** @type {number} */ (left) : cornerX;
  const y = Number.isFinite(top) ? /** @type {number} */ (top) : cornerY;
  const [, displayY] = viewport.convertToViewportPoint(x, y);
  const fraction = displayY / Math.max(1, viewport.height);
  return Number.isFinite(fraction) ? Math.max(0, Math.min(1, fraction)) : 0;
}
