#pragma once

// Where a stored window placement lands on the screens there are now: a restored rectangle stored
// on a monitor that has since gone (or a screen that shrank) would put the window out of reach.

#include <vector>

#include "app/shell/core/FrameWindow.h"

// A screen's work area (screen pixels; right and bottom exclusive).
struct SScreenArea {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The placement with its restored rectangle whole on the screens: one that lies on them already
// (across two monitors too) is left where it is; any other, off every area or showing on it only in
// part (a title bar above the screen, a lower edge below it), goes onto the area that shows the
// most of it, else the nearest one, moved as little as needed to lie whole on it, and made no
// larger than the area. A rectangle with no size (edges equal or the wrong way round, as only a
// hand-edited settings file holds them) fills the area nearest its left top corner. Any edges give a
// window on the screens. The maximised state is kept; nothing changes when no area is known.
SPlacement PlacedOnScreen(const SPlacement& placement, const std::vector<SScreenArea>& areas);
