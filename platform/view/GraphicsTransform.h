#pragma once

// An affine transform of view coordinates: x' = m11 x + m12 y + dx, y' = m21 x + m22 y + dy.
// Each operation is applied after the ones before it, so translate(...).rotate(...) first moves
// and then turns. Angles are in degrees, clockwise on screen (y grows downwards).

#include <cmath>

#include "Rect.h"

namespace VSTGUI {

class CGraphicsTransform {
 public:
  CGraphicsTransform() = default;
  CGraphicsTransform(double m11, double m12, double m21, double m22, double dx, double dy)
      : m11(m11), m12(m12), m21(m21), m22(m22), dx(dx), dy(dy) {}

  // this followed by next.
  CGraphicsTransform then(const CGraphicsTransform& next) const {
    return CGraphicsTransform(next.m11 * m11 + next.m12 * m21, next.m11 * m12 + next.m12 * m22,
                              next.m21 * m11 + next.m22 * m21, next.m21 * m12 + next.m22 * m22,
                              next.m11 * dx + next.m12 * dy + next.dx,
                              next.m21 * dx + next.m22 * dy + next.dy);
  }
  CGraphicsTransform& translate(double x, double y) {
    return *this = then(CGraphicsTransform(1, 0, 0, 1, x, y));
  }
  CGraphicsTransform& translate(const CPoint& p) { return translate(p.x, p.y); }
  CGraphicsTransform& scale(double sx, double sy) {
    return *this = then(CGraphicsTransform(sx, 0, 0, sy, 0, 0));
  }
  CGraphicsTransform& rotate(double degrees) {
    const double r = degrees * M_PI / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    return *this = then(CGraphicsTransform(c, -s, s, c, 0, 0));
  }
  CGraphicsTransform& rotate(double degrees, const CPoint& center) {
    translate(-center.x, -center.y);
    rotate(degrees);
    return translate(center.x, center.y);
  }

  CPoint& transform(CPoint& p) const {
    const double x = m11 * p.x + m12 * p.y + dx;
    p.y = m21 * p.x + m22 * p.y + dy;
    p.x = x;
    return p;
  }
  // The bounding box of the transformed corners.
  CRect& transform(CRect& r) const {
    CPoint a = r.getTopLeft(), b = r.getTopRight(), c = r.getBottomLeft(), d = r.getBottomRight();
    transform(a), transform(b), transform(c), transform(d);
    r.left = std::min(std::min(a.x, b.x), std::min(c.x, d.x));
    r.right = std::max(std::max(a.x, b.x), std::max(c.x, d.x));
    r.top = std::min(std::min(a.y, b.y), std::min(c.y, d.y));
    r.bottom = std::max(std::max(a.y, b.y), std::max(c.y, d.y));
    return r;
  }
  bool isIdentity() const { return m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1 && dx == 0 && dy == 0; }

  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};

}  // namespace VSTGUI
