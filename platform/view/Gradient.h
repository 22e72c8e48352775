#pragma once

// A colour gradient: colour stops at offsets 0..1, filled along a line by
// CDrawContext::fillLinearGradient.

#include <vector>

#include "BaseObject.h"
#include "Color.h"

namespace VSTGUI {

class CGradient : public CBaseObject {
 public:
  struct ColorStop {
    double start;
    CColor color;
  };

  // Two stops: color1 at color1Start and color2 at color2Start. A new reference.
  static CGradient* create(double color1Start, double color2Start, const CColor& color1,
                           const CColor& color2);

  void addColorStop(double start, const CColor& color);
  const std::vector<ColorStop>& getColorStops() const { return stops; }

 private:
  CGradient() = default;
  std::vector<ColorStop> stops;
};

}  // namespace VSTGUI
