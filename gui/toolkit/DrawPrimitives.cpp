// Gradient fills, rotated text and colour arithmetic of the skin and the panels.

#include "gui/toolkit/DrawPrimitives.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint8_t Channel(double v) {
  // Truncation toward zero, kept within a byte so a bright shade cannot wrap round.
  return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0, 255.0));
}

CColor ShadeEnd(const CColor& c, double factor, bool alphaOnly) {
  if (alphaOnly) return WithAlpha(c, Channel(c.alpha * factor));
  return ScaleColour(c, factor);
}

void FillPath(CDrawContext* context, CGraphicsPath* path, const CRect& rect, const CColor& colour,
              double shade, bool alphaOnly) {
  CColor start = colour, end = colour;
  if (shade >= 0)
    end = ShadeEnd(colour, shade, alphaOnly);
  else
    start = ShadeEnd(colour, -shade, alphaOnly);
  auto gradient = owned(CGradient::create(0, 1, start, end));
  context->fillLinearGradient(path, *gradient, rect.getTopLeft(), rect.getBottomRight(), false, nullptr);
}

// Angle of a direction in the path's convention (degrees, 0 at three o'clock, clockwise on screen).
double AngleOf(double x, double y) {
  return std::atan2(y, x) * 180.0 / M_PI;
}

}  // namespace

CColor ScaleColour(const CColor& c, double f) {
  return CColor(Channel(c.red * f), Channel(c.green * f), Channel(c.blue * f), c.alpha);
}

CColor ScaleColourSingle(const CColor& c, float f) {
  return CColor(Channel(static_cast<float>(c.red) * f), Channel(static_cast<float>(c.green) * f),
                Channel(static_cast<float>(c.blue) * f), c.alpha);
}

CColor TintColour(const CColor& a, const CColor& b, double f) {
  auto tint = [f](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(x + static_cast<int>(std::trunc((y - x) * f)));
  };
  return CColor(tint(a.red, b.red), tint(a.green, b.green), tint(a.blue, b.blue), a.alpha);
}

CColor WithAlpha(const CColor& c, std::uint8_t alpha) {
  return CColor(c.red, c.green, c.blue, alpha);
}

void FillGradientRect(CDrawContext* context, const CRect& rect, const CColor& colour, double shade,
                      bool alphaOnly) {
  if (!context) return;
  context->setDrawMode(kAntiAliasing);
  auto path = owned(context->createGraphicsPath());
  path->addRect(rect);
  FillPath(context, path, rect, colour, shade, alphaOnly);
}

void FillGradientRoundRect(CDrawContext* context, const CRect& rect, double radius, const CColor& colour,
                           double shade, bool alphaOnly) {
  if (!context) return;
  context->setDrawMode(kAntiAliasing);
  auto path = owned(context->createGraphicsPath());
  if (radius > 0)
    path->addRoundRect(rect, radius);
  else
    path->addRect(rect);
  FillPath(context, path, rect, colour, shade, alphaOnly);
}

void FillGradientSlantedShape(CDrawContext* context, const CRect& rect, double radius, const CColor& colour,
                              int orientation, double shade, bool alphaOnly) {
  if (!context) return;
  context->setDrawMode(kAntiAliasing);
  const double r = std::max(0.0, radius);
  const double l = rect.left + r, t = rect.top + r, rt = rect.right - r, b = rect.bottom - r;
  const double cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
  // The centres of the three corner arcs, clockwise on screen: the apex first.
  CPoint c[3];
  switch (orientation) {
    case 1:  // down: base at the top
      c[0] = CPoint(cx, b), c[1] = CPoint(l, t), c[2] = CPoint(rt, t);
      break;
    case 2:  // left: base at the right side
      c[0] = CPoint(l, cy), c[1] = CPoint(rt, t), c[2] = CPoint(rt, b);
      break;
    case 3:  // right: base at the left side
      c[0] = CPoint(rt, cy), c[1] = CPoint(l, b), c[2] = CPoint(l, t);
      break;
    default:  // up: base at the bottom
      c[0] = CPoint(cx, t), c[1] = CPoint(rt, b), c[2] = CPoint(l, b);
      break;
  }
  auto path = owned(context->createGraphicsPath());
  if (r <= 0) {
    path->beginSubpath(c[0]);
    path->addLine(c[1]);
    path->addLine(c[2]);
  } else {
    // The triangle of the centres grown by r: at each corner an arc from the outward normal of the
    // incoming side to that of the outgoing side, joined by the straight sides.
    for (int i = 0; i < 3; ++i) {
      const CPoint& prev = c[(i + 2) % 3];
      const CPoint& cur = c[i];
      const CPoint& next = c[(i + 1) % 3];
      const double inAngle = AngleOf(cur.y - prev.y, -(cur.x - prev.x));
      double outAngle = AngleOf(next.y - cur.y, -(next.x - cur.x));
      if (outAngle < inAngle) outAngle += 360;
      const CRect box(cur.x - r, cur.y - r, cur.x + r, cur.y + r);
      if (i == 0) {
        const double a = inAngle * M_PI / 180.0;
        path->beginSubpath(CPoint(cur.x + r * std::cos(a), cur.y + r * std::sin(a)));
      }
      path->addArc(box, inAngle, outAngle, true);
    }
  }
  path->closeSubpath();
  FillPath(context, path, rect, colour, shade, alphaOnly);
}

void DrawTextRotated(CDrawContext* context, const char* text, const CRect& rect, CHoriTxtAlign align,
                     bool antialias, double angle) {
  if (!context || !text) return;
  CRect clip;
  context->getClipRect(clip);
  if (!clip.rectOverlap(rect)) return;
  const CPoint centre = rect.getCenter();
  const double w = rect.getWidth(), h = rect.getHeight();
  const CRect layout(centre.x - h / 2, centre.y - w / 2, centre.x + h / 2, centre.y + w / 2);
  context->setClipRect(layout);
  {
    CGraphicsTransform turn;
    turn.rotate(angle, centre);
    CDrawContext::Transform transform(*context, turn);
    context->setDrawMode(kAntiAliasing);
    context->drawString(text, layout, align, antialias);
  }
  context->setClipRect(clip);
}
