#pragma once

// Shaped single-line text layouts, cached by font and text. Shaping a string is the costly part
// of drawing it; the editor draws the same short labels again and again, so each (font, text)
// pair is shaped once. Layouts are independent of any cairo context: they are shaped without
// hinted metrics and drawn under whatever transform the context holds. UI thread only.

#include <string>
#include <unordered_map>

#include "ViewTypes.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace VSTGUI {

class CFontDesc;

class CTextLayoutCache {
 public:
  struct Line {
    PangoLayout* layout = nullptr;  // valid until the next get()
    double width = 0;               // logical extent in pixels
    double height = 0;
    double baseline = 0;  // from the top of the logical extent
  };

  static CTextLayoutCache& instance();

  // The layout of one line of text (no line breaks are interpreted) in the font.
  Line get(const CFontDesc& font, const std::string& text, bool antialias);
  void clear();

  ~CTextLayoutCache();

 private:
  CTextLayoutCache() = default;
  PangoContext* context(bool antialias);

  std::unordered_map<std::string, Line> lines;
  PangoContext* contexts[2] = {nullptr, nullptr};
};

}  // namespace VSTGUI
