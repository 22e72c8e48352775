#pragma once

// A vector path made of sub-paths (lines, arcs, curves, rectangles, rounded rectangles, ellipses),
// filled or stroked by CDrawContext. Angles are in degrees, 0 at three o'clock, growing
// clockwise on screen.

#include <vector>

#include "BaseObject.h"
#include "Color.h"
#include "Rect.h"

typedef struct _cairo cairo_t;

namespace VSTGUI {

class CGradient;

class CGraphicsPath : public CBaseObject {
 public:
  CGraphicsPath() = default;

  void beginSubpath(const CPoint& start);
  // A line from the current point (or from start) to end.
  void addLine(const CPoint& to);
  void addLine(const CPoint& start, const CPoint& end);
  // An arc of the ellipse inscribed in rect; joined to the current point by a line.
  void addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise);
  void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
  void addEllipse(const CRect& rect);
  void addRect(const CRect& rect);
  void addRoundRect(const CRect& rect, CCoord radius);
  void closeSubpath();

  // A gradient for fillLinearGradient (a new reference).
  CGradient* createGradient(double color1Start, double color2Start, const CColor& color1,
                            const CColor& color2);

  bool isEmpty() const { return elements.empty(); }
  CRect getBoundingBox() const;

  // Replays the path into a cairo context as its current path.
  void apply(cairo_t* cr) const;

 private:
  enum class Kind { kMove, kLine, kArc, kCurve, kEllipse, kRect, kRoundRect, kClose };
  struct Element {
    Kind kind;
    CRect rect;             // arc/ellipse/rect bounds; for lines and moves: the point in left/top
    CPoint p1, p2;          // curve control points
    double a1 = 0, a2 = 0;  // arc angles, or the corner radius
    bool clockwise = true;
  };
  std::vector<Element> elements;
};

}  // namespace VSTGUI
