/*
 * Draws shapes, gradients, bitmaps and pango text in view coordinates onto a cairo surface.
 * Setters record their values in the state; a change of clip, origin, transform or draw mode also
 * raises cairoDirty, and the next drawing call lets prepare() rebuild cairo's matrix, clip and
 * antialiasing or gives up when the clip is empty. Colours, line width and alpha are read from the
 * state by each call, so they need no flag. What was drawn goes to addDamage(), which gathers the
 * touched area until takeDamage() fetches it. All calls share one cairo context, so each leaves
 * its path empty and its fill rule and operator as it found them.
 */
#include "DrawContext.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Bitmap.h"
#include "Gradient.h"
#include "GraphicsPath.h"
#include "TextLayoutCache.h"

namespace VSTGUI {

namespace {
// Strokes of odd whole widths are moved half a pixel so that they cover whole pixels.
CCoord strokeShift(CCoord lineWidth) {
  // A width of 1 gives 0.5, so a vertical line at x = 10 is stroked around 10.5 and covers exactly
  // pixel 10 to 11. Widths of 2 or 1.5 give 0.
  const double w = std::round(lineWidth);
  return (w == lineWidth && static_cast<long>(w) % 2 == 1) ? 0.5 : 0.0;
}

// A coordinate in whole device pixels: false when it is not one (or lies beyond any surface).
inline bool wholePixels(double v, long& out) {
  // The range is tested before the cast because converting a double that does not fit a long is
  // undefined; in this negated form the test also rejects NaN. 10.5 is cut to 10, no longer equals
  // v and yields false.
  if (!(v > -1e9 && v < 1e9)) return false;
  out = static_cast<long>(v);
  return static_cast<double>(out) == v;
}

// Premultiplied source pixel s over destination pixel d, each channel rounded and saturated as
// the image compositor does it (d * (255 - alpha of s) / 255 + s).
inline std::uint32_t overPixel(std::uint32_t s, std::uint32_t d) {
  // The two early returns are exact shortcuts: an opaque source hides the destination, and an
  // all-zero premultiplied source adds nothing to it.
  const std::uint32_t ia = 255 - (s >> 24);
  if (ia == 0) return s;
  if (s == 0) return d;
  std::uint32_t out = 0;
  for (unsigned shift = 0; shift < 32; shift += 8) {
    // Divides by 255 with rounding but without a division. With d = 200 and ia = 127 the product
    // is 25400, t becomes 25528, and (25528 + 99) >> 8 gives 100, the rounded value of 99.6.
    std::uint32_t t = ((d >> shift) & 0xFF) * ia + 0x80;
    t = ((t + (t >> 8)) >> 8) + ((s >> shift) & 0xFF);
    // Without the limit, a source channel larger than its alpha could push the sum past 255 and
    // carry into the neighbouring channel.
    out |= (t > 255 ? 255 : t) << shift;
  }
  return out;
}

// What drawBitmapRects draws with the bitmap's top-left corner at `at`, copied straight between the
// images onto the surface (at the context's origin and scale, within clip): only when that is a
// copy of whole pixels between images in memory at one density; false (nothing drawn) otherwise.
// The context has no transform and no transparency of its own.
bool copyBitmapRects(cairo_surface_t* surface, double scale, const CPoint& origin, const CRect& c,
                     CBitmap* bitmap, const CRect* rects, size_t count, const CPoint& at) {
  cairo_surface_t* from = bitmap->getSurface();
  // Copying within one surface could read pixels already overwritten, and different densities
  // would need resampling. The format must be ARGB32 because overPixel expects 32-bit pixels with
  // alpha in the top byte.
  if (from == surface || bitmap->getScaleFactor() != scale ||
      cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32 ||
      cairo_surface_get_type(from) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(from) != CAIRO_FORMAT_ARGB32)
    return false;
  long clipL = 0, clipT = 0, clipR = 0, clipB = 0, atX = 0, atY = 0;
  // View coordinates become surface pixels by taking off the origin and then scaling: x = 12 with
  // origin 10 at scale 2 is pixel 4.
  if (!wholePixels((c.left - origin.x) * scale, clipL) || !wholePixels((c.top - origin.y) * scale, clipT) ||
      !wholePixels((c.right - origin.x) * scale, clipR) || !wholePixels((c.bottom - origin.y) * scale, clipB) ||
      !wholePixels((at.x - origin.x) * scale, atX) || !wholePixels((at.y - origin.y) * scale, atY))
    return false;
  // Every rect in whole pixels before any is drawn.
  for (size_t i = 0; i < count; ++i) {
    // The check runs over all rects first because the caller redraws everything through cairo
    // after a false; rects already copied would then be blended twice. Empty rects are checked
    // too, although they are not drawn.
    const CRect& r = rects[i];
    long v = 0;
    if (!wholePixels((r.left - origin.x) * scale, v) || !wholePixels((r.top - origin.y) * scale, v) ||
        !wholePixels((r.right - origin.x) * scale, v) || !wholePixels((r.bottom - origin.y) * scale, v))
      return false;
  }
  const long width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  // Keeps the writes below inside the surface's memory even when the clip reaches beyond it.
  clipL = std::max(clipL, 0L);
  clipT = std::max(clipT, 0L);
  clipR = std::min(clipR, width);
  clipB = std::min(clipB, height);
  const long fromW = cairo_image_surface_get_width(from), fromH = cairo_image_surface_get_height(from);
  // Drawing that cairo still holds back must reach both images before their memory is used
  // directly.
  cairo_surface_flush(from);
  cairo_surface_flush(surface);
  const unsigned char* fromData = cairo_image_surface_get_data(from);
  unsigned char* toData = cairo_image_surface_get_data(surface);
  const long fromStride = cairo_image_surface_get_stride(from), toStride = cairo_image_surface_get_stride(surface);
  if (!fromData || !toData) return false;
  // The dirty box starts inside out, so the first copied rect sets all four edges through min and
  // max. If every rect is clipped away it stays that way and nothing is marked.
  long dirtyL = width, dirtyT = height, dirtyR = 0, dirtyB = 0;
  for (size_t i = 0; i < count; ++i) {
    const CRect& r = rects[i];
    if (r.isEmpty()) continue;
    // The rect on the surface, within the clip and the bitmap's pixels (outside them the bitmap
    // is transparent and leaves the surface as it is).
    long l = 0, t = 0, rr = 0, b = 0;
    // The results can be ignored here, since the loop above has already found these values to be
    // whole.
    wholePixels((r.left - origin.x) * scale, l);
    wholePixels((r.top - origin.y) * scale, t);
    wholePixels((r.right - origin.x) * scale, rr);
    wholePixels((r.bottom - origin.y) * scale, b);
    // Cuts the rect to both the clip and the bitmap. With the bitmap at atX = 4, 10 pixels wide,
    // and a clip of 0 to 12, a rect from 2 to 20 becomes 4 to 12.
    l = std::max(l, std::max(clipL, atX));
    t = std::max(t, std::max(clipT, atY));
    rr = std::min(rr, std::min(clipR, atX + fromW));
    b = std::min(b, std::min(clipB, atY + fromH));
    if (l >= rr || t >= b) continue;
    for (long y = t; y < b; ++y) {
      // Strides count bytes, so the row is found on the byte pointer before the cast; the column
      // is then added in pixels. Source positions are relative to the bitmap's corner, destination
      // positions to the surface's.
      const auto* src = reinterpret_cast<const std::uint32_t*>(fromData + (y - atY) * fromStride) + (l - atX);
      auto* dst = reinterpret_cast<std::uint32_t*>(toData + y * toStride) + l;
      for (long x = 0; x < rr - l; ++x) dst[x] = overPixel(src[x], dst[x]);
    }
    dirtyL = std::min(dirtyL, l);
    dirtyT = std::min(dirtyT, t);
    dirtyR = std::max(dirtyR, rr);
    dirtyB = std::max(dirtyB, b);
  }
  // Cairo must be told of pixels changed behind its back, or it may go on using what it has
  // cached. One box around all copied rects is enough.
  if (dirtyL < dirtyR && dirtyT < dirtyB)
    cairo_surface_mark_dirty_rectangle(surface, static_cast<int>(dirtyL), static_cast<int>(dirtyT),
                                       static_cast<int>(dirtyR - dirtyL), static_cast<int>(dirtyB - dirtyT));
  return true;
}
}  // namespace

// Takes its own reference to the target. Width and height are kept in view units, so 800 pixels at
// scale 2 make 400; a scale of 0 or less counts as 1. The one entry put into transforms is the
// bottom of the stack, which popTransform() keeps so that transforms.back() stays valid.
CDrawContext::CDrawContext(cairo_surface_t* target, double scaleFactor)
    : scale(scaleFactor > 0 ? scaleFactor : 1) {
  surface = cairo_surface_reference(target);
  cr = cairo_create(surface);
  width = cairo_image_surface_get_width(surface) / scale;
  height = cairo_image_surface_get_height(surface) / scale;
  state.clipRect = CRect(0, 0, width, height);
  state.font = kSystemFont;
  transforms.emplace_back();
}

// Gives back the constructor's reference; the creator's own reference to the surface is not
// touched.
CDrawContext::~CDrawContext() {
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void CDrawContext::setLineWidth(CCoord lineWidth) {
  state.lineWidth = lineWidth;
}

void CDrawContext::setDrawMode(CDrawMode mode) {
  if (state.drawMode != mode) cairoDirty = true;
  state.drawMode = mode;
}

// The flag matters for emptiness too: prepare() answers from the cached clipEmpty until cairoDirty
// is raised.
void CDrawContext::setClipRect(const CRect& clip) {
  state.clipRect = clip;
  cairoDirty = true;
}

void CDrawContext::resetClipRect() {
  setClipRect(getSurfaceRect());
}

// The origin must be stored first, because resetClipRect() derives the clip from it. That call
// also raises cairoDirty, which brings the new translation into cairo's matrix.
void CDrawContext::setOrigin(const CPoint& where) {
  origin = where;
  resetClipRect();
}

// Returns the given font itself when nothing would change, otherwise a new one with the same name.
// For a font of size 12, size 0 and style -1 keep it, while size 14 creates a copy of size 14 in
// the old style.
SharedPointer<CFontDesc> CDrawContext::effectiveFont(CFontRef font, CCoord size, int32 style) {
  if (!font) return {};
  if ((size <= 0 || size == font->getSize()) && (style < 0 || style == font->getStyle())) return font;
  return owned(new CFontDesc(font->getName().c_str(), size > 0 ? size : font->getSize(),
                             style >= 0 ? style : font->getStyle()));
}

// A null font is ignored and the current one stays, unlike in setSecondFont().
void CDrawContext::setFont(const CFontRef font, const CCoord& size, const int32& style) {
  if (font) state.font = effectiveFont(font, size, style);
}

// Null clears the second font, after which drawString() uses the main font for the later lines.
void CDrawContext::setSecondFont(const CFontRef font, const CCoord& size, const int32& style) {
  state.font2 = effectiveFont(font, size, style);
}

void CDrawContext::setSecondFontColor(const CColor& color) {
  state.fontColor2 = color;
  state.fontColor2Set = true;
}

// Leaves color untouched when no second colour is set, so a caller's default survives.
bool CDrawContext::getSecondFontColor(CColor& color) const {
  if (state.fontColor2Set) color = state.fontColor2;
  return state.fontColor2Set;
}

void CDrawContext::setGlobalAlpha(float alpha) {
  state.globalAlpha = std::clamp(alpha, 0.f, 1.f);
}

void CDrawContext::saveGlobalState() {
  stateStack.push_back(state);
}

// A restore without a matching save does nothing. Origin, pen position and transforms lie outside
// the state and keep their values; clip and draw mode may differ now, hence the flag.
void CDrawContext::restoreGlobalState() {
  if (stateStack.empty()) return;
  state = std::move(stateStack.back());
  stateStack.pop_back();
  cairoDirty = true;
}

// Each entry holds the full combination with those below it, so drawing needs just the top one and
// popping needs no inverse.
void CDrawContext::pushTransform(const CGraphicsTransform& transform) {
  transforms.push_back(transform.then(transforms.back()));
  cairoDirty = true;
}

void CDrawContext::popTransform() {
  if (transforms.size() > 1) transforms.pop_back();
  cairoDirty = true;
}

// Does its work only after a change and otherwise returns the cached answer, so calling it for
// each drawing is cheap.
bool CDrawContext::prepare() {
  if (cairoDirty) {
    // Cairo applies the last added step first, so a point passes through the current transform,
    // then loses the origin, then is scaled. With scale 2, origin x = 10 and no transform, x = 15
    // lands on pixel 10.
    cairo_identity_matrix(cr);
    cairo_scale(cr, scale, scale);
    if (origin.x != 0 || origin.y != 0) cairo_translate(cr, -origin.x, -origin.y);
    // cairo_clip can only shrink the clip, so without this reset a larger clip would have no
    // effect.
    cairo_reset_clip(cr);
    const CGraphicsTransform& t = transforms.back();
    if (!t.isIdentity()) {
      cairo_matrix_t m;
      // Cairo takes the matrix column by column, which is why m21 comes before m12.
      cairo_matrix_init(&m, t.m11, t.m21, t.m12, t.m22, t.dx, t.dy);
      cairo_transform(cr, &m);
    }
    const CRect& c = state.clipRect;
    // For an empty clip cairo is left with no clip at all, so callers must stop on false or they
    // would draw over the whole surface.
    clipEmpty = c.isEmpty();
    if (!clipEmpty) {
      cairo_new_path(cr);
      cairo_rectangle(cr, c.left, c.top, c.getWidth(), c.getHeight());
      cairo_clip(cr);
    }
    cairo_set_antialias(cr, state.drawMode == kAntiAliasing ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairoDirty = false;
  }
  return !clipEmpty;
}

// The global alpha multiplies the colour's own: alpha 128 at a global alpha of 0.5 gives about
// 0.25.
void CDrawContext::setSourceColor(const CColor& c) {
  cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                        c.alpha / 255.0 * state.globalAlpha);
}

void CDrawContext::setDamageCallback(std::function<void()> callback) {
  damageCallback = std::move(callback);
}

// Emptying the area also arms the callback again, since addDamage() runs it only when the area was
// empty before.
CRect CDrawContext::takeDamage() {
  CRect r = damage;
  damage = CRect();
  return r;
}

// Expects a rectangle in the coordinates of the current transform, with grow as the margin for
// strokes and soft edges. Without a callback nothing is tracked.
void CDrawContext::addDamage(CRect r, CCoord grow) {
  if (!damageCallback) return;
  r.normalize().extend(grow, grow);
  const CGraphicsTransform& t = transforms.back();
  CRect clip = state.clipRect;
  // The clip is held in the same untransformed coordinates as r, so both are transformed before
  // they are intersected.
  if (!t.isIdentity()) {
    t.transform(r);
    t.transform(clip);
  }
  r.bound(clip).bound(getSurfaceRect());
  if (r.isEmpty()) return;
  r.makeIntegral();
  const bool first = damage.isEmpty();
  damage.unite(r);
  // Runs after the area is stored, so a callback that calls takeDamage() at once receives it.
  if (first) damageCallback();
}

void CDrawContext::drawLine(const CPoint& start, const CPoint& end) {
  if (!prepare()) return;
  const CCoord s = strokeShift(state.lineWidth);
  cairo_new_path(cr);
  cairo_move_to(cr, start.x + s, start.y + s);
  cairo_line_to(cr, end.x + s, end.y + s);
  cairo_set_line_width(cr, state.lineWidth);
  setSourceColor(state.frameColor);
  cairo_stroke(cr);
  // The rectangle of a horizontal or vertical line has no thickness; growing it gives it an area
  // and covers the stroke's width and shift.
  addDamage(CRect(start.x, start.y, end.x, end.y), state.lineWidth + 1);
  // The unshifted end is kept, so a following lineTo() adds the half pixel just once.
  penPosition = end;
}

void CDrawContext::lineTo(const CPoint& point) {
  drawLine(penPosition, point);
}

// Consumes the current path. The colour is set before each step because cairo has a single source
// for fills and strokes, and the fill of a combined style must preserve the path for the stroke.
void CDrawContext::fillAndStroke(CDrawStyle style) {
  if (style != kDrawStroked) {
    setSourceColor(state.fillColor);
    if (style == kDrawFilledAndStroked)
      cairo_fill_preserve(cr);
    else
      cairo_fill(cr);
  }
  if (style != kDrawFilled) {
    cairo_set_line_width(cr, state.lineWidth);
    setSourceColor(state.frameColor);
    cairo_stroke(cr);
  }
  cairo_new_path(cr);
}

void CDrawContext::drawPolygon(const CPoint* points, int32 count, const CDrawStyle drawStyle) {
  if (!points || count < 2 || !prepare()) return;
  // The path is built anew for each step: the fill uses the exact points, the outline the shifted
  // ones.
  auto build = [&](CCoord s) {
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].x + s, points[0].y + s);
    for (int32 i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + s, points[i].y + s);
  };
  CRect bounds(points[0].x, points[0].y, points[0].x, points[0].y);
  for (int32 i = 1; i < count; ++i) {
    bounds.left = std::min(bounds.left, points[i].x), bounds.right = std::max(bounds.right, points[i].x);
    bounds.top = std::min(bounds.top, points[i].y), bounds.bottom = std::max(bounds.bottom, points[i].y);
  }
  if (drawStyle != kDrawStroked) {
    build(0);
    cairo_close_path(cr);
    fillAndStroke(kDrawFilled);
  }
  if (drawStyle != kDrawFilled) {
    // An outline of the given points; a filled polygon's outline is closed.
    build(strokeShift(state.lineWidth));
    // Three points drawn only as an outline give two segments; filled and stroked they give three.
    if (drawStyle == kDrawFilledAndStroked) cairo_close_path(cr);
    fillAndStroke(kDrawStroked);
  }
  addDamage(bounds, state.lineWidth + 1);
}

void CDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle) {
  if (!prepare()) return;
  // Normalizing a copy lets callers pass rectangles with swapped edges.
  CRect r(rect);
  r.normalize();
  if (drawStyle != kDrawStroked) {
    cairo_new_path(cr);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    fillAndStroke(kDrawFilled);
  }
  if (drawStyle != kDrawFilled) {
    // The outline lies inside the rectangle.
    const CCoord h = state.lineWidth / 2;
    // For a rect from 0 to 10 and a line width of 1 the path runs from 0.5 to 9.5, so the stroke
    // covers 0 to 10. Where the line is wider than the rect, the size stops at 0 instead of
    // turning negative.
    cairo_new_path(cr);
    cairo_rectangle(cr, r.left + h, r.top + h, std::max(0.0, r.getWidth() - 2 * h),
                    std::max(0.0, r.getHeight() - 2 * h));
    fillAndStroke(kDrawStroked);
  }
  addDamage(r, 1);
}

void CDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle) {
  if (!prepare()) return;
  CRect r(rect);
  r.normalize();
  auto build = [&](CCoord inset) {
    const double w = r.getWidth() - 2 * inset, h = r.getHeight() - 2 * inset;
    cairo_new_path(cr);
    // Scaling by zero would put the cairo context into an error state that blocks later drawing;
    // returning here leaves an empty path, which draws nothing.
    if (w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, r.left + r.getWidth() / 2, r.top + r.getHeight() / 2);
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The scale is undone before stroking, otherwise the outline would be thicker along the longer
    // axis. The path survives because cairo_restore does not affect it.
    cairo_restore(cr);
  };
  if (drawStyle != kDrawStroked) {
    build(0);
    fillAndStroke(kDrawFilled);
  }
  if (drawStyle != kDrawFilled) {
    build(state.lineWidth / 2);
    fillAndStroke(kDrawStroked);
  }
  addDamage(r, 1);
}

void CDrawContext::clearRect(const CRect& rect) {
  if (!prepare()) return;
  // The operator must be restored, or every later drawing would erase as well.
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_new_path(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
  cairo_fill(cr);
  cairo_restore(cr);
  addDamage(rect, 1);
}

CGraphicsPath* CDrawContext::createGraphicsPath() {
  return new CGraphicsPath;
}

void CDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode, CGraphicsTransform* transform) {
  if (!path || path->isEmpty() || !prepare()) return;
  CRect bounds = path->getBoundingBox();
  if (transform) {
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_matrix_init(&m, transform->m11, transform->m21, transform->m12, transform->m22, transform->dx,
                      transform->dy);
    cairo_transform(cr, &m);
  }
  path->apply(cr);
  // Stroking after the restore also keeps the line width free of the path's own transform.
  if (transform) cairo_restore(cr);  // the path stays, in device space
  cairo_set_fill_rule(cr, mode == kPathFilledEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  fillAndStroke(mode == kPathStroked ? kDrawStroked : kDrawFilled);
  // The other shapes never set a fill rule and rely on winding being in force.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  if (transform) transform->transform(bounds);
  addDamage(bounds, state.lineWidth + 1);
}

void CDrawContext::fillLinearGradient(CGraphicsPath* path, const CGradient& gradient,
                                      const CPoint& startPoint, const CPoint& endPoint, bool evenOdd,
                                      CGraphicsTransform* transform) {
  if (!path || path->isEmpty() || !prepare()) return;
  CRect bounds = path->getBoundingBox();
  if (transform) {
    cairo_save(cr);
    cairo_matrix_t m;
    cairo_matrix_init(&m, transform->m11, transform->m21, transform->m12, transform->m22, transform->dx,
                      transform->dy);
    cairo_transform(cr, &m);
  }
  path->apply(cr);
  // Start and end are in the path's coordinates: cairo ties the pattern to the matrix in force at
  // cairo_set_source, which here includes the optional transform.
  cairo_pattern_t* pattern = cairo_pattern_create_linear(startPoint.x, startPoint.y, endPoint.x, endPoint.y);
  for (const CGradient::ColorStop& stop : gradient.getColorStops()) {
    const CColor& c = stop.color;
    cairo_pattern_add_color_stop_rgba(pattern, stop.start, c.red / 255.0, c.green / 255.0, c.blue / 255.0,
                                      c.alpha / 255.0 * state.globalAlpha);
  }
  cairo_set_source(cr, pattern);
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  // Restored only after the fill: cairo_restore would also take back the gradient source.
  if (transform) cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  if (transform) transform->transform(bounds);
  addDamage(bounds, 1);
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset, float alpha) {
  if (!bitmap || !bitmap->getSurface() || dest.isEmpty() || !prepare()) return;
  const double bs = bitmap->getScaleFactor();
  // The view point where the bitmap's own corner falls. With dest.left = 100 and offset.x = 20 it
  // is 80, so the part 20 units into the bitmap appears at 100.
  const double ox = dest.left - offset.x, oy = dest.top - offset.y;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(bitmap->getSurface());
  cairo_matrix_t m;
  // A pattern matrix maps from user space to the source, the reverse of a drawing matrix.
  // Continuing the example with bs = 2, x = 100 maps to 200 - 160 = bitmap pixel 40.
  cairo_matrix_init(&m, bs, 0, 0, bs, -ox * bs, -oy * bs);
  cairo_pattern_set_matrix(pattern, &m);
  // Whole-pixel copies at the surface's own density stay sharp.
  const CGraphicsTransform& t = transforms.back();
  // At scale 2 a position of 10.5 is pixel 21 and is copied exactly, while 10.25 is pixel 20.5 and
  // gets interpolated.
  const bool plainCopy = bs == scale && t.m11 == 1 && t.m22 == 1 && t.m12 == 0 && t.m21 == 0 &&
                         std::floor((ox + t.dx) * scale) == (ox + t.dx) * scale &&
                         std::floor((oy + t.dy) * scale) == (oy + t.dy) * scale;
  cairo_pattern_set_filter(pattern, plainCopy ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_set_source(cr, pattern);
  cairo_new_path(cr);
  cairo_rectangle(cr, dest.left, dest.top, dest.getWidth(), dest.getHeight());
  const double a = std::clamp(alpha, 0.f, 1.f) * state.globalAlpha;
  if (a >= 1.0) {
    cairo_fill(cr);
  } else {
    // cairo_fill takes no extra alpha, so the shape becomes a temporary clip for a paint that
    // does. The restore brings back the clip set by prepare().
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
    cairo_new_path(cr);
  }
  cairo_pattern_destroy(pattern);
  addDamage(dest, 1);
}

void CDrawContext::drawBitmapRects(CBitmap* bitmap, const CRect* rects, size_t count, const CPoint& origin) {
  if (!bitmap || !bitmap->getSurface() || !rects || count == 0 || !prepare()) return;
  // Many small rects cost cairo far more per rect than their pixels: copied directly when that
  // gives the same pixels.
  if (transforms.back().isIdentity() && state.globalAlpha >= 1.f &&
      copyBitmapRects(surface, scale, this->origin, state.clipRect, bitmap, rects, count, origin)) {
    for (size_t i = 0; i < count; ++i)
      if (!rects[i].isEmpty()) addDamage(rects[i], 1);
    return;
  }
  // The pattern and sampling of drawBitmap with the bitmap at origin.
  const double bs = bitmap->getScaleFactor();
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(bitmap->getSurface());
  cairo_matrix_t m;
  cairo_matrix_init(&m, bs, 0, 0, bs, -origin.x * bs, -origin.y * bs);
  cairo_pattern_set_matrix(pattern, &m);
  const CGraphicsTransform& t = transforms.back();
  const bool plainCopy = bs == scale && t.m11 == 1 && t.m22 == 1 && t.m12 == 0 && t.m21 == 0 &&
                         std::floor((origin.x + t.dx) * scale) == (origin.x + t.dx) * scale &&
                         std::floor((origin.y + t.dy) * scale) == (origin.y + t.dy) * scale;
  cairo_pattern_set_filter(pattern, plainCopy ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  cairo_set_source(cr, pattern);
  cairo_new_path(cr);
  // All rects form one path, and a winding fill paints a shared area once, whereas the direct copy
  // blends it once per rect. Both ways agree only for rects that do not overlap.
  for (size_t i = 0; i < count; ++i)
    if (!rects[i].isEmpty()) cairo_rectangle(cr, rects[i].left, rects[i].top, rects[i].getWidth(), rects[i].getHeight());
  if (state.globalAlpha >= 1.f) {
    cairo_fill(cr);
  } else {
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, state.globalAlpha);
    cairo_restore(cr);
    cairo_new_path(cr);
  }
  cairo_pattern_destroy(pattern);
  for (size_t i = 0; i < count; ++i)
    if (!rects[i].isEmpty()) addDamage(rects[i], 1);
}

// Null gives no lines, an empty string one empty line. A trailing break adds an empty last line
// that still takes its share of the height.
std::vector<CDrawContext::TextLine> CDrawContext::layoutTextLines(UTF8StringPtr string, const CRect& rect) {
  std::vector<TextLine> lines;
  if (!string) return lines;
  const char* at = string;
  while (true) {
    const char* nl = std::strchr(at, '\n');
    std::string text(at, nl ? static_cast<size_t>(nl - at) : std::strlen(at));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // lines.empty() is read before the push, so only the first line gets second = false.
    lines.push_back(TextLine{std::move(text), CRect(), !lines.empty()});
    if (!nl) break;
    at = nl + 1;
  }
  if (lines.size() == 1) {
    lines[0].rect = rect;
    return lines;
  }
  // A rect 46 high with two lines gives (46 - 6) / 2 = 20 per line, with tops 3 and 23 below the
  // rect's top. A single line, handled above, gets the whole rect without margins.
  const CCoord lineHeight = (rect.getHeight() - 6) / static_cast<CCoord>(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const CCoord top = rect.top + 3 + lineHeight * static_cast<CCoord>(i);
    lines[i].rect = CRect(rect.left, top, rect.right, top + lineHeight);
  }
  return lines;
}

void CDrawContext::drawTextLine(const std::string& text, const CRect& rect, CHoriTxtAlign align,
                                bool antialias, const CFontDesc& font, const CColor& color) {
  if (text.empty() || !prepare()) return;
  const CTextLayoutCache::Line line = CTextLayoutCache::instance().get(font, text, antialias);
  // Other alignments than centre and right start at the left edge. Text 40 wide centred in 100
  // starts 30 in; text wider than the rect sticks out equally on both sides.
  CCoord x = rect.left;
  if (align == kCenterText)
    x = rect.left + (rect.getWidth() - line.width) / 2;
  else if (align == kRightText)
    x = rect.right - line.width;
  const CCoord y = rect.top + (rect.getHeight() - line.height) / 2;
  setSourceColor(color);
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, line.layout);
  cairo_new_path(cr);
  addDamage(CRect(x, y, x + line.width, y + line.height), 2);
}

void CDrawContext::drawString(UTF8StringPtr string, const CRect& rect, const CHoriTxtAlign hAlign,
                              bool antialias) {
  if (!string || !*string || !state.font) return;
  // The same result as layoutTextLines() gives for one line, without building the list.
  // text.back() is valid because empty strings have already returned.
  if (!std::strchr(string, '\n')) {
    std::string text(string);
    if (text.back() == '\r') text.pop_back();
    drawTextLine(text, rect, hAlign, antialias, *state.font, state.fontColor);
    return;
  }
  for (const TextLine& line : layoutTextLines(string, rect)) {
    const CFontDesc& font = (line.second && state.font2) ? *state.font2 : *state.font;
    const CColor color = (line.second && state.fontColor2Set) ? state.fontColor2 : state.fontColor;
    drawTextLine(line.text, line.rect, hAlign, antialias, font, color);
  }
}

void CDrawContext::drawString(UTF8StringPtr string, const CPoint& point, bool antialias) {
  if (!string || !*string || !state.font || !prepare()) return;
  std::string text(string);
  // Only the part before the first line break is drawn.
  if (const size_t nl = text.find_first_of("\r\n"); nl != std::string::npos) text.resize(nl);
  const CTextLayoutCache::Line line = CTextLayoutCache::instance().get(*state.font, text, antialias);
  // Turns the baseline into a top edge: y = 50 with a baseline 12 below the top gives 38. The rect
  // is exactly as high as the line, so the vertical centring in drawTextLine() moves nothing and
  // the baseline stays at point.y.
  const CCoord top = point.y - line.baseline;
  drawTextLine(text, CRect(point.x, top, point.x + line.width, top + line.height), kLeftText, antialias,
               *state.font, state.fontColor);
}

// Measures in the main font with antialiasing on; line breaks are not split off first. It draws
// nothing and therefore needs no prepare().
CCoord CDrawContext::getStringWidth(UTF8StringPtr string) {
  if (!string || !*string || !state.font) return 0;
  return CTextLayoutCache::instance().get(*state.font, string, true).width;
}

void CDrawContext::endDraw() {
  // Finishes pending cairo drawing, so that the surface's pixels can be read directly afterwards.
  cairo_surface_flush(surface);
}

}  // namespace VSTGUI
