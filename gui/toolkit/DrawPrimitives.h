#pragma once

// The drawing layer every view shares: three gradient fills (rectangle, rounded rectangle,
// rounded triangle), text at an angle, and the colour arithmetic of the skin.
//
// Shade rule of the fills: both ends start as the colour; shade >= 0 scales the end colour by
// shade, shade < 0 scales the start colour by -shade. Scaling multiplies red, green and blue (or,
// with alphaOnly, only alpha) in double precision, truncated toward zero. The gradient runs
// diagonally from the rectangle's top-left to its bottom-right corner. Every function does
// nothing without a context.

#include "platform/view/Vstgui.h"

// Red, green and blue times factor in double precision, truncated toward zero (kept within
// 0..255); alpha is copied.
CColor ScaleColour(const CColor& colour, double factor);
// The same with the product taken in single precision.
CColor ScaleColourSingle(const CColor& colour, float factor);
// Each channel of a moved toward b by the truncated product (b - a) x factor; alpha of a.
CColor TintColour(const CColor& a, const CColor& b, double factor);
// The colour with its alpha replaced.
CColor WithAlpha(const CColor& colour, std::uint8_t alpha);

void FillGradientRect(CDrawContext* context, const CRect& rect, const CColor& colour, double shade,
                      bool alphaOnly);
// A radius <= 0 fills the plain rectangle.
void FillGradientRoundRect(CDrawContext* context, const CRect& rect, double radius, const CColor& colour,
                           double shade, bool alphaOnly);
// An isosceles triangle with corners rounded by radius inside rect, pointing up (orientation 0),
// down (1), left (2) or right (3); its base lies along the opposite side of the rect.
void FillGradientSlantedShape(CDrawContext* context, const CRect& rect, double radius, const CColor& colour,
                              int orientation, double shade, bool alphaOnly);

// Draws text rotated by angle degrees about the rect's centre, laid out in the rect with width and
// height exchanged (so 90 degrees gives a vertical label filling a tall rect). Nothing is drawn
// when the rect is outside the clip.
void DrawTextRotated(CDrawContext* context, const char* text, const CRect& rect, CHoriTxtAlign align,
                     bool antialias, double angle);
