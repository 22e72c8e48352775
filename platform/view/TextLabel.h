#pragma once

// A parameter display that shows a text of its own instead of its value. With a truncate mode
// set, a text wider than the view is shortened with ".." at its head or tail.

#include "ParamDisplay.h"

namespace VSTGUI {

class CTextLabel : public CParamDisplay {
 public:
  enum TextTruncateMode { kTruncateNone = 0, kTruncateHead, kTruncateTail };

  CTextLabel(const CRect& size, UTF8StringPtr text = nullptr, CBitmap* background = nullptr,
             const int32 style = 0);

  virtual void setText(UTF8StringPtr text);
  UTF8StringPtr getText() const { return text.c_str(); }
  void setTextTruncateMode(TextTruncateMode mode);
  TextTruncateMode getTextTruncateMode() const { return truncateMode; }
  // The shortened text of the last layout; empty when the text fits or no truncation is set.
  const std::string& getTruncatedText() const { return truncatedText; }

  void draw(CDrawContext* context) override;
  void setViewSize(const CRect& rect, bool invalid = true) override;

 protected:
  CTextLabel(const CRect& size, CControlListener* listener, int32 tag, UTF8StringPtr text,
             CBitmap* background, const int32 style);
  // Shortens the text for the given width in the label's font.
  virtual void calculateTruncatedText(CCoord availableWidth);

 private:
  std::string text;
  std::string truncatedText;
  TextTruncateMode truncateMode = kTruncateNone;
};

}  // namespace VSTGUI
