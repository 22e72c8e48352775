#pragma once

// A font: family name, size in pixels and face style bits. Reference counted; the standard fonts
// (kNormalFont, ...) live for the whole process.

#include <string>

#include "BaseObject.h"

namespace VSTGUI {

enum CTxtFace : int32 {
  kNormalFace = 0,
  kBoldFace = 1 << 1,
  kItalicFace = 1 << 2,
  kUnderlineFace = 1 << 3,
  kStrikethroughFace = 1 << 4
};

class CFontDesc : public CBaseObject {
 public:
  CFontDesc(UTF8StringPtr name = nullptr, CCoord size = 0, int32 style = kNormalFace);
  CFontDesc(const CFontDesc& other);

  const std::string& getName() const { return name; }
  CCoord getSize() const { return size; }
  int32 getStyle() const { return style; }
  void setName(UTF8StringPtr newName) { name = newName ? newName : ""; }
  void setSize(CCoord newSize) { size = newSize; }
  void setStyle(int32 newStyle) { style = newStyle; }

  // The family list the text renderer asks fontconfig for. The Windows names the editor uses
  // ("Arial", "Microsoft Sans Serif") resolve to Liberation Sans, which has Arial's metrics.
  static std::string platformFamily(const std::string& name);

  bool operator==(const CFontDesc& other) const {
    return name == other.name && size == other.size && style == other.style;
  }

 private:
  std::string name;
  CCoord size;
  int32 style;
};

using CFontRef = CFontDesc*;

// Standard fonts (Arial at the given pixel size).
extern const CFontRef kSystemFont;           // 12
extern const CFontRef kNormalFontVeryBig;    // 18
extern const CFontRef kNormalFontBig;        // 14
extern const CFontRef kNormalFont;           // 12
extern const CFontRef kNormalFontSmall;      // 11
extern const CFontRef kNormalFontSmaller;    // 10
extern const CFontRef kNormalFontVerySmall;  // 9
extern const CFontRef kNormalFontSmallest;   // 8
extern const CFontRef kSymbolFont;           // Symbol 12

}  // namespace VSTGUI
