// What the sandbox tests share: the trial of what WebKit's sandbox needs, and the sign that a page was drawn.

/** Bubblewrap making its namespaces and a new /proc and /dev, as WebKit's sandbox does; a command line. */
export const SANDBOX_TRIAL = [
  "bwrap",
  "--ro-bind",
  "/",
  "/",
  "--proc",
  "/proc",
  "--dev",
  "/dev",
  "--unshare-all",
  "--die-with-parent",
  "--new-session",
  "true",
];

/** A page script: whether the first page's canvas shows dark text. */
export const FIRST_PAGE_TEXT_DRAWN = `const canvas = document.querySelector(".pdf-page .page-shell canvas");
  if (!canvas?.width) return false;
  const { data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
  for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 0 && data[i] < 128) return true;
  return false;`;
