// Annotation records for tests and benchmarks, built with the fields, and in the order, that the engine
// gives them when a tool makes them (the stored draft keeps that order). Every field can be overridden;
// a test that needs a malformed record writes that one by hand.

/**
 * @param {number} x page-normalised, 0..1 from the left
 * @param {number} y page-normalised, 0..1 from the top
 */
export const point = (x, y) => ({ x, y });

/**
 * A rectangle in page-normalised coordinates.
 * @param {number} x
 * @param {number} y
 * @param {number} width
 * @param {number} height
 */
export const rect = (x, y, width, height) => ({ x, y, width, height });

/**
 * A pen stroke.
 * @param {Partial<{ id: string, color: string, opacity: number, thicknessRatio: number, smoothing: number, points: object[] }>} [fields]
 */
export function penRecord({
  id = "pen",
  color = "#2563eb",
  opacity = 1,
  thicknessRatio = 0.004,
  smoothing = 0,
  points = [point(0.1, 0.2), point(0.3, 0.4)],
  ...rest
} = {}) {
  return { id, type: "pen", color, opacity, thicknessRatio, smoothing, points, ...rest };
}

/**
 * A mark between two points: a line, arrow or dashed line, or a shape (rectangle, ellipse, filled ones).
 * @param {string} type
 * @param {Partial<{ id: string, color: string, opacity: number, thicknessRatio: number, start: object, end: object }>} [fields]
 */
export function twoPointRecord(
  type,
  {
    id = type,
    color = "#000000",
    opacity = 1,
    thicknessRatio = 0.003,
    start = point(0.1, 0.5),
    end = point(0.9, 0.5),
    ...rest
  } = {},
) {
  return { id, type, color, opacity, thicknessRatio, start, end, ...rest };
}

/**
 * A text highlight over one or more rectangles.
 * @param {Partial<{ id: string, color: string, opacity: number, rects: object[], text: string }>} [fields]
 */
export function highlightRecord({
  id = "highlight",
  color = "#ffd84d",
  opacity = 0.42,
  rects = [rect(0.1, 0.2, 0.6, 0.05)],
  text = "",
  ...rest
} = {}) {
  return { id, type: "highlight", color, opacity, rects, text, ...rest };
}

/**
 * A comment on a passage.
 * @param {Partial<{ id: string, color: string, opacity: number, rects: object[], text: string, comment: string, createdAt: string }>} [fields]
 */
export function commentRecord({
  id = "comment",
  color = "#f59e0b",
  opacity = 1,
  rects = [rect(0.1, 0.2, 0.3, 0.02)],
  text = "passagem",
  comment = "comentário",
  createdAt = "2026-01-02T03:04:05.000Z",
  ...rest
} = {}) {
  return { id, type: "comment", color, opacity, rects, text, comment, createdAt, ...rest };
}

/**
 * A blur box.
 * @param {Partial<{ id: string, start: object, end: object, blurIntensity: number }>} [fields]
 */
export function blurRecord({
  id = "blur",
  start = point(0.1, 0.1),
  end = point(0.5, 0.2),
  blurIntensity = 14,
  ...rest
} = {}) {
  return { id, type: "blur", start, end, blurIntensity, ...rest };
}

/**
 * A highlighter band: "highlighterLine" between two points, or "highlighterFree" along its points, with
 * the smoothing its points were smoothed with when the band ended.
 * @param {"highlighterLine" | "highlighterFree"} type
 * @param {Partial<{ id: string, color: string, opacity: number, widthRatio: number, start: object, end: object, smoothing: number, points: object[] }>} [fields]
 */
export function highlighterRecord(
  type,
  { id = type, color = "#ffd84d", opacity = 0.45, widthRatio = 0.02, ...rest } = {},
) {
  // The given fields replace these in place, so the fields keep the engine's order.
  const geometry =
    type === "highlighterFree"
      ? { smoothing: 0.68, points: [point(0.1, 0.3), point(0.5, 0.3)] }
      : { start: point(0.1, 0.3), end: point(0.5, 0.3) };
  return { id, type, color, opacity, widthRatio, ...geometry, ...rest };
}

/**
 * A record map with one pen stroke per id on page 1: the smallest map whose versions a draft's store can
 * tell apart by their ids.
 * @param {...string} ids
 */
export const penDraft = (...ids) => ({ 1: ids.map((id) => penRecord({ id, points: [] })) });
