// The PPM scale.

#include "gui/toolkit/PpmScale.h"

#include <cmath>

namespace {
struct SSegment {
  float upper, lower, pixelsPerDb;
};
const SSegment kSegments[] = {
    {0.f, -20.f, 5.f},    {-20.f, -30.f, 4.f}, {-30.f, -40.f, 3.f},
    {-40.f, -50.f, 1.5f}, {-50.f, -60.f, 1.f}, {-60.f, -73.f, 5.f / 13.f},
};
}  // namespace

float PpmDbToPos(float level) {
  // A level that is not a number shows nothing rather than reaching the meters' pixel arithmetic.
  if (std::isnan(level)) level = -128.f;
  if (level > 0.f) return 0.f;
  float pos = 0.f;
  for (const SSegment& s : kSegments) {
    if (level < s.lower) {
      pos += (s.upper - s.lower) * s.pixelsPerDb;
    } else {
      pos += (s.upper - level) * s.pixelsPerDb;
      return pos;
    }
  }
  return pos;
}
