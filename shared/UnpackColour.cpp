#include "shared/UnpackColour.h"

namespace {
unsigned char Scaled(unsigned char component, unsigned scaleByte) {
  if (scaleByte == 0) return component;
  // Single precision keeps every component unchanged for a scale byte of 255. A component above
  // its scale byte saturates rather than wrapping into a dark value.
  const float value = static_cast<float>(component) / static_cast<float>(scaleByte) * 255.0f;
  return value >= 255.0f ? 255 : static_cast<unsigned char>(value);
}
}  // namespace

void UnpackColour(unsigned char* out, int packed, int scale) {
  if (!out) return;
  const unsigned p = static_cast<unsigned>(packed);
  const unsigned s = static_cast<unsigned>(scale);
  out[0] = Scaled(static_cast<unsigned char>(p >> 16), s & 0xFFu);
  out[1] = Scaled(static_cast<unsigned char>(p >> 8), (s >> 8) & 0xFFu);
  out[2] = Scaled(static_cast<unsigned char>(p), (s >> 16) & 0xFFu);
  out[3] = 255;
}
