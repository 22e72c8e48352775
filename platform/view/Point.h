/*
 * Adds, subtracts and compares coordinate pairs: offset and the compound operators change the
 * point in place and return it for chaining, while the plain operators build a new one.
 */
#pragma once

// A point in view coordinates (pixels, doubles).

#include "ViewTypes.h"

namespace VSTGUI {

class CRect;

class CPoint {
 public:
  CPoint() = default;
  CPoint(CCoord x, CCoord y) : x(x), y(y) {}

  CPoint& offset(CCoord dx, CCoord dy) {
    x += dx;
    y += dy;
    return *this;
  }
  CPoint& offset(const CPoint& delta) { return offset(delta.x, delta.y); }
  // Defined inline in Rect.h, since CRect is only declared here.
  bool isInside(const CRect& rect) const;

  CPoint operator+(const CPoint& other) const { return CPoint(x + other.x, y + other.y); }
  CPoint operator-(const CPoint& other) const { return CPoint(x - other.x, y - other.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
  CPoint& operator+=(const CPoint& other) { return offset(other); }
  CPoint& operator-=(const CPoint& other) { return offset(-other.x, -other.y); }
  // Exact comparison of doubles, so rounding differences count.
  bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
  bool operator!=(const CPoint& other) const { return !(*this == other); }

  CCoord x = 0;
  CCoord y = 0;
};

}  // namespace VSTGUI
