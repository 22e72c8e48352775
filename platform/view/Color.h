/*
 * Holds colours as four independent bytes that are not premultiplied, and defines constants usable
 * at compile time. A default-constructed colour is opaque black, not transparent.
 */
#pragma once

// An RGBA colour with 8 bits a channel (alpha 255 = opaque), and the framework's standard colours.

#include <cstdint>

#include "ViewTypes.h"

namespace VSTGUI {

struct CColor {
  constexpr CColor() = default;
  constexpr CColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
      : red(r), green(g), blue(b), alpha(a) {}

  // Compares alpha and also the colour of fully transparent values, so two invisible colours can
  // differ.
  constexpr bool operator==(const CColor& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
  }
  constexpr bool operator!=(const CColor& o) const { return !(*this == o); }

  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

constexpr CColor MakeCColor(std::uint8_t r = 0, std::uint8_t g = 0, std::uint8_t b = 0,
                            std::uint8_t a = 255) {
  return CColor(r, g, b, a);
}

// Transparent white: it is not equal to CColor(0, 0, 0, 0), which CBitmap::getPixel gives for a
// transparent pixel inside the image. Test alpha to find out whether a colour is invisible.
inline constexpr CColor kTransparentCColor(255, 255, 255, 0);
inline constexpr CColor kBlackCColor(0, 0, 0, 255);
inline constexpr CColor kWhiteCColor(255, 255, 255, 255);
inline constexpr CColor kGreyCColor(127, 127, 127, 255);
inline constexpr CColor kRedCColor(255, 0, 0, 255);
inline constexpr CColor kGreenCColor(0, 255, 0, 255);
inline constexpr CColor kBlueCColor(0, 0, 255, 255);
inline constexpr CColor kYellowCColor(255, 255, 0, 255);
inline constexpr CColor kCyanCColor(0, 255, 255, 255);
inline constexpr CColor kMagentaCColor(255, 0, 255, 255);

}  // namespace VSTGUI
