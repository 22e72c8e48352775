#include "app/shell/core/ScreenPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

bool Overlaps(const SPlacement& p, const SScreenArea& a) {
  return p.left < a.right && a.left < p.right && p.top < a.bottom && a.top < p.bottom;
}

// The gap between the rectangle and the area on one axis; 0 where they overlap on it.
std::int64_t Gap(int low, int high, int areaLow, int areaHigh) {
  if (high <= areaLow) return static_cast<std::int64_t>(areaLow) - high;
  if (low >= areaHigh) return static_cast<std::int64_t>(low) - areaHigh;
  return 0;
}

// The start on one axis that shows as much of a length `size` starting at `low` as the area holds.
int Into(int low, int size, int areaLow, int areaHigh) {
  if (size >= areaHigh - areaLow) return areaLow;
  return std::clamp(low, areaLow, areaHigh - size);
}

}  // namespace

SPlacement PlacedOnScreen(const SPlacement& placement, const std::vector<SScreenArea>& areas) {
  const SScreenArea* nearest = nullptr;
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  for (const SScreenArea& a : areas) {
    if (a.right <= a.left || a.bottom <= a.top) continue;
    if (Overlaps(placement, a)) return placement;
    const std::int64_t dx = Gap(placement.left, placement.right, a.left, a.right);
    const std::int64_t dy = Gap(placement.top, placement.bottom, a.top, a.bottom);
    if (dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = &a;
    }
  }
  if (!nearest) return placement;
  SPlacement moved = placement;
  const int width = placement.right - placement.left, height = placement.bottom - placement.top;
  moved.left = Into(placement.left, width, nearest->left, nearest->right);
  moved.top = Into(placement.top, height, nearest->top, nearest->bottom);
  moved.right = moved.left + width;
  moved.bottom = moved.top + height;
  return moved;
}
