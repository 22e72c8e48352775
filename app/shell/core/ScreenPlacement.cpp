#include "app/shell/core/ScreenPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

bool Overlaps(const SPlacement& p, const SScreenArea& a) {
  return p.left < a.right && a.left < p.right && p.top < a.bottom && a.top < p.bottom;
}

std::int64_t OverlapOf(const SPlacement& p, const SScreenArea& a) {
  if (!Overlaps(p, a)) return 0;
  const std::int64_t w = static_cast<std::int64_t>(std::min(p.right, a.right)) - std::max(p.left, a.left);
  const std::int64_t h = static_cast<std::int64_t>(std::min(p.bottom, a.bottom)) - std::max(p.top, a.top);
  return w * h;
}

// Whether every pixel of the rectangle lies on one area or another (a window across two monitors
// side by side is whole on the screens): the rectangle cut at every area's edges, each piece
// looked up by its middle.
bool WhollyOn(const SPlacement& p, const std::vector<const SScreenArea*>& areas) {
  std::vector<int> xs{p.left, p.right}, ys{p.top, p.bottom};
  for (const SScreenArea* a : areas) {
    for (int x : {a->left, a->right})
      if (x > p.left && x < p.right) xs.push_back(x);
    for (int y : {a->top, a->bottom})
      if (y > p.top && y < p.bottom) ys.push_back(y);
  }
  std::sort(xs.begin(), xs.end());
  std::sort(ys.begin(), ys.end());
  for (std::size_t i = 0; i + 1 < xs.size(); ++i)
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      if (xs[i] == xs[i + 1] || ys[j] == ys[j + 1]) continue;
      // Twice the middle, so that it stays whole.
      const std::int64_t mx = static_cast<std::int64_t>(xs[i]) + xs[i + 1];
      const std::int64_t my = static_cast<std::int64_t>(ys[j]) + ys[j + 1];
      const bool on = std::any_of(areas.begin(), areas.end(), [&](const SScreenArea* a) {
        return mx > 2 * static_cast<std::int64_t>(a->left) && mx < 2 * static_cast<std::int64_t>(a->right) &&
               my > 2 * static_cast<std::int64_t>(a->top) && my < 2 * static_cast<std::int64_t>(a->bottom);
      });
      if (!on) return false;
    }
  return true;
}

// The gap between the rectangle and the area on one axis; 0 where they overlap on it.
std::int64_t Gap(int low, int high, int areaLow, int areaHigh) {
  if (high <= areaLow) return static_cast<std::int64_t>(areaLow) - high;
  if (low >= areaHigh) return static_cast<std::int64_t>(low) - areaHigh;
  return 0;
}

}  // namespace

SPlacement PlacedOnScreen(const SPlacement& placement, const std::vector<SScreenArea>& areas) {
  std::vector<const SScreenArea*> usable;
  for (const SScreenArea& a : areas)
    if (a.right > a.left && a.bottom > a.top) usable.push_back(&a);
  if (usable.empty()) return placement;
  // Edges as a hand-edited settings file may hold them: a rectangle with no size (its edges equal
  // or the wrong way round) is whole on no screen; it is looked for by its left top corner and
  // takes the whole area it comes onto.
  const bool sized = placement.right > placement.left && placement.bottom > placement.top;
  if (sized && WhollyOn(placement, usable)) return placement;
  // The area that shows the most of the window; where none shows any, the nearest one.
  const SScreenArea* target = nullptr;
  std::int64_t most = 0;
  SPlacement corner = placement;
  if (!sized) {
    corner.right = corner.left;
    corner.bottom = corner.top;
  }
  for (const SScreenArea* a : usable) {
    const std::int64_t shown = sized ? OverlapOf(placement, *a) : 0;
    if (shown > most) {
      most = shown;
      target = a;
    }
  }
  if (!target) {
    // The squares of gaps up to the whole range of int overflow 64 bits: compared as doubles.
    double best = std::numeric_limits<double>::max();
    for (const SScreenArea* a : usable) {
      const double dx = static_cast<double>(Gap(corner.left, corner.right, a->left, a->right));
      const double dy = static_cast<double>(Gap(corner.top, corner.bottom, a->top, a->bottom));
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        target = a;
      }
    }
  }
  SPlacement moved = placement;
  const std::int64_t areaWidth = target->right - target->left, areaHeight = target->bottom - target->top;
  const int width = static_cast<int>(
      sized ? std::min(static_cast<std::int64_t>(placement.right) - placement.left, areaWidth) : areaWidth);
  const int height = static_cast<int>(
      sized ? std::min(static_cast<std::int64_t>(placement.bottom) - placement.top, areaHeight) : areaHeight);
  moved.left = std::clamp(placement.left, target->left, target->right - width);
  moved.top = std::clamp(placement.top, target->top, target->bottom - height);
  moved.right = moved.left + width;
  moved.bottom = moved.top + height;
  return moved;
}
