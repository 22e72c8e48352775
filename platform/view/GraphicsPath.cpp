/*
 * Records path segments and shapes as a list of elements and replays them into a cairo context on
 * demand. The add methods only append, so bad or empty geometry is dealt with in apply or by its
 * helper. An element's rect holds either a shape's bounds or, for moves, lines and curves, the end
 * point as a rectangle without area. getBoundingBox reads the same list without needing cairo.
 */
#include "GraphicsPath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "Gradient.h"

namespace VSTGUI {

namespace {
double rad(double degrees) {
  return degrees * M_PI / 180.0;
}

// An arc of the ellipse in rect; cairo draws circles, so the ellipse is a scaled unit circle.
void ellipseArc(cairo_t* cr, const CRect& r, double a1, double a2, bool clockwise) {
  const double w = r.getWidth(), h = r.getHeight();
  // A zero scale would put the cairo context into an error state, so an empty ellipse adds
  // nothing.
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  // For the rect 10, 20, 50, 40 the centre is (30, 30) and the scale is 20 by 10. The restore
  // undoes this matrix but keeps the path, so a later stroke is not stretched.
  cairo_translate(cr, r.left + w / 2, r.top + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  if (clockwise)
    cairo_arc(cr, 0, 0, 1, rad(a1), rad(a2));
  else
    cairo_arc_negative(cr, 0, 0, 1, rad(a1), rad(a2));
  cairo_restore(cr);
}
}  // namespace

void CGraphicsPath::beginSubpath(const CPoint& start) {
  elements.push_back(Element{Kind::kMove, CRect(start.x, start.y, start.x, start.y), {}, {}});
}

void CGraphicsPath::addLine(const CPoint& to) {
  elements.push_back(Element{Kind::kLine, CRect(to.x, to.y, to.x, to.y), {}, {}});
}

void CGraphicsPath::addLine(const CPoint& start, const CPoint& end) {
  beginSubpath(start);
  addLine(end);
}

void CGraphicsPath::addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise) {
  Element e{Kind::kArc, rect, {}, {}};
  // Angles stay in degrees here and are converted to radians when the arc is replayed.
  e.a1 = startAngle;
  e.a2 = endAngle;
  e.clockwise = clockwise;
  elements.push_back(e);
}

void CGraphicsPath::addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end) {
  elements.push_back(Element{Kind::kCurve, CRect(end.x, end.y, end.x, end.y), control1, control2});
}

void CGraphicsPath::addEllipse(const CRect& rect) {
  elements.push_back(Element{Kind::kEllipse, rect, {}, {}});
}

void CGraphicsPath::addRect(const CRect& rect) {
  elements.push_back(Element{Kind::kRect, rect, {}, {}});
}

void CGraphicsPath::addRoundRect(const CRect& rect, CCoord radius) {
  if (radius <= 0) return addRect(rect);
  Element e{Kind::kRoundRect, rect, {}, {}};
  // For a round rectangle a1 carries the corner radius, not an angle.
  e.a1 = radius;
  elements.push_back(e);
}

void CGraphicsPath::closeSubpath() {
  elements.push_back(Element{Kind::kClose, {}, {}, {}});
}

CGradient* CGraphicsPath::createGradient(double color1Start, double color2Start, const CColor& color1,
                                         const CColor& color2) {
  return CGradient::create(color1Start, color2Start, color1, color2);
}

// The box can be larger than the drawn shape: curves count their control points and arcs their
// whole ellipse. An empty path gives a default rectangle.
CRect CGraphicsPath::getBoundingBox() const {
  bool first = true;
  CRect box;
  auto add = [&](const CRect& r) {
    if (first) {
      box = r;
      first = false;
      return;
    }
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  };
  for (const Element& e : elements) {
    switch (e.kind) {
      case Kind::kClose:
        break;
      case Kind::kCurve:
        add(CRect(e.p1.x, e.p1.y, e.p1.x, e.p1.y));
        add(CRect(e.p2.x, e.p2.y, e.p2.x, e.p2.y));
        add(e.rect);
        break;
      default:
        add(CRect(e.rect).normalize());
    }
  }
  return box;
}

void CGraphicsPath::apply(cairo_t* cr) const {
  // Discards any path left in the context, so only these elements are drawn.
  cairo_new_path(cr);
  for (const Element& e : elements) {
    const CRect& r = e.rect;
    switch (e.kind) {
      case Kind::kMove:
        cairo_move_to(cr, r.left, r.top);
        break;
      case Kind::kLine:
        // A line with no current point has nowhere to start, so it only sets the point for the
        // next element.
        if (cairo_has_current_point(cr))
          cairo_line_to(cr, r.left, r.top);
        else
          cairo_move_to(cr, r.left, r.top);
        break;
      case Kind::kArc:
        ellipseArc(cr, r, e.a1, e.a2, e.clockwise);
        break;
      case Kind::kCurve:
        // Without a current point the curve starts at its first control point.
        if (!cairo_has_current_point(cr)) cairo_move_to(cr, e.p1.x, e.p1.y);
        cairo_curve_to(cr, e.p1.x, e.p1.y, e.p2.x, e.p2.y, r.left, r.top);
        break;
      case Kind::kEllipse:
        // Starting a new subpath prevents cairo from joining the previous point to the ellipse
        // with a line.
        cairo_new_sub_path(cr);
        ellipseArc(cr, r, 0, 360, true);
        cairo_close_path(cr);
        break;
      case Kind::kRect:
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        break;
      case Kind::kRoundRect: {
        // The radius is limited to half the shorter side, so opposite corners never overlap: 8 in
        // a 30 x 10 rectangle becomes 5.
        const double rr = std::min({e.a1, r.getWidth() / 2, r.getHeight() / 2});
        cairo_new_sub_path(cr);
        // Four quarter circles run clockwise from the top right; cairo adds the straight sides
        // between them, and closing the path adds the top one.
        cairo_arc(cr, r.right - rr, r.top + rr, rr, rad(-90), 0);
        cairo_arc(cr, r.right - rr, r.bottom - rr, rr, 0, rad(90));
        cairo_arc(cr, r.left + rr, r.bottom - rr, rr, rad(90), rad(180));
        cairo_arc(cr, r.left + rr, r.top + rr, rr, rad(180), rad(270));
        cairo_close_path(cr);
        break;
      }
      case Kind::kClose:
        cairo_close_path(cr);
        break;
    }
  }
}

}  // namespace VSTGUI
