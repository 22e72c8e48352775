/*
 * Keeps a gradient's colour stops sorted by offset as they are added.
 */
#include "Gradient.h"

#include <algorithm>

namespace VSTGUI {

CGradient* CGradient::create(double color1Start, double color2Start, const CColor& color1,
                             const CColor& color2) {
  auto* gradient = new CGradient;
  gradient->addColorStop(color1Start, color1);
  gradient->addColorStop(color2Start, color2);
  return gradient;
}

void CGradient::addColorStop(double start, const CColor& color) {
  start = std::clamp(start, 0.0, 1.0);
  // A stop goes after those with an equal offset, so adding 0.5 to 0, 0.5, 1 puts it at index 2
  // and insertion order is kept.
  auto at = std::upper_bound(stops.begin(), stops.end(), start,
                             [](double s, const ColorStop& stop) { return s < stop.start; });
  stops.insert(at, ColorStop{start, color});
}

}  // namespace VSTGUI
