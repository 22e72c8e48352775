#pragma once

// Where a stored window placement lands on the screens there are now: a restored rectangle stored
// on a monitor that has since gone (or a screen that shrank) would put the window out of reach.

#include <vector>

#include "app/shell/core/FrameWindow.h"

// A screen's work area (screen pixels; right and bottom exclusive).
struct SScreenArea {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The placement with its restored rectangle, where that lies off every area, moved onto the area
// nearest to it, as far as needed to show the whole window there; a window larger than the area
// keeps its top left corner on it. Its size and the maximised state are kept; a rectangle that
// shows on any area, even in part, is left where it is, as is everything when no area is known.
SPlacement PlacedOnScreen(const SPlacement& placement, const std::vector<SScreenArea>& areas);
