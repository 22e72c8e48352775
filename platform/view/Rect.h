#pragma once

// A rectangle in view coordinates: left and top inclusive, right and bottom exclusive (doubles).

#include <algorithm>
#include <cmath>

#include "Point.h"

namespace VSTGUI {

class CRect {
 public:
  CRect() = default;
  CRect(CCoord left, CCoord top, CCoord right, CCoord bottom)
      : left(left), top(top), right(right), bottom(bottom) {}
  // A rectangle at origin with the extent of size (size.x wide, size.y high).
  CRect(const CPoint& origin, const CPoint& size)
      : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

  CCoord getWidth() const { return right - left; }
  CCoord getHeight() const { return bottom - top; }
  CRect& setWidth(CCoord width) {
    right = left + width;
    return *this;
  }
  CRect& setHeight(CCoord height) {
    bottom = top + height;
    return *this;
  }
  CPoint getTopLeft() const { return CPoint(left, top); }
  CPoint getTopRight() const { return CPoint(right, top); }
  CPoint getBottomLeft() const { return CPoint(left, bottom); }
  CPoint getBottomRight() const { return CPoint(right, bottom); }
  CPoint getCenter() const { return CPoint(left + getWidth() / 2, top + getHeight() / 2); }
  CPoint getSize() const { return CPoint(getWidth(), getHeight()); }
  CRect& setTopLeft(const CPoint& p) {
    left = p.x;
    top = p.y;
    return *this;
  }
  CRect& setBottomRight(const CPoint& p) {
    right = p.x;
    bottom = p.y;
    return *this;
  }

  CRect& offset(CCoord dx, CCoord dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  CRect& offset(const CPoint& delta) { return offset(delta.x, delta.y); }
  // Moves the rectangle so that its top-left corner lies at (x, y), keeping its size.
  CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
  CRect& moveTo(const CPoint& p) { return moveTo(p.x, p.y); }
  CRect& inset(CCoord dx, CCoord dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
    return *this;
  }
  CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
  CRect& normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return *this;
  }
  // Grows the rectangle outwards to whole pixels.
  CRect& makeIntegral() {
    left = std::floor(left);
    top = std::floor(top);
    right = std::ceil(right);
    bottom = std::ceil(bottom);
    return *this;
  }

  bool isEmpty() const { return !(right > left) || !(bottom > top); }
  bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // Whether the two rectangles meet; rectangles that only touch at an edge count as meeting.
  bool rectOverlap(const CRect& other) const {
    return right >= other.left && left <= other.right && bottom >= other.top && top <= other.bottom;
  }
  // Intersection with other; an empty rectangle when they do not intersect.
  CRect& bound(const CRect& other) {
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    if (right < left) right = left;
    if (bottom < top) bottom = top;
    return *this;
  }
  // Smallest rectangle holding both; an empty rectangle does not contribute.
  CRect& unite(const CRect& other) {
    if (other.isEmpty()) return *this;
    if (isEmpty()) return *this = other;
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
    return *this;
  }

  bool operator==(const CRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
  bool operator!=(const CRect& o) const { return !(*this == o); }

  CCoord left = 0;
  CCoord top = 0;
  CCoord right = 0;
  CCoord bottom = 0;
};

inline bool CPoint::isInside(const CRect& rect) const {
  return rect.pointInside(*this);
}

}  // namespace VSTGUI
