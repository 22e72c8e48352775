// The fader taper and its inverse.

#include "gui/toolkit/FaderTaper.h"

namespace {

struct SSegment {
  float upperDb;
  float lowerDb;
  float unitsPerDb;
};
constexpr SSegment kSegments[] = {{12.f, -12.f, 22.f}, {-12.f, -40.f, 12.f}, {-40.f, -100.f, 3.f}};
// Scales the 1044 taper units to 230 position units (the single-precision constant).
constexpr float kUnitScale = 0.22030651569366455f;

}  // namespace

float FaderDbToPos(float db) {
  if (db > 12.f) return 0.f;
  float units = 0.f;
  for (const SSegment& s : kSegments) {
    if (db < s.lowerDb) {
      units += (s.upperDb - s.lowerDb) * s.unitsPerDb;
      continue;
    }
    if (db < s.upperDb) return (units + (s.upperDb - db) * s.unitsPerDb) * kUnitScale;
  }
  // +12 exactly lands here with nothing added, below -100 with the whole travel.
  return units * kUnitScale;
}

float FaderPosToDb(float faderValue) {
  if (faderValue > 0.f) return 12.f;
  const float u = -faderValue / kUnitScale;
  float db = 12.f;
  float sum = 0.f;
  for (const SSegment& s : kSegments) {
    if (u <= sum) break;
    sum += (s.upperDb - s.lowerDb) * s.unitsPerDb;
    db = (sum - u) / s.unitsPerDb + s.lowerDb;
  }
  return db;
}
